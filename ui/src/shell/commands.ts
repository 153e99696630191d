// Typed requests to the native tray and window commands. None of them carries `lang`, and
// outside the native shell each one does nothing.
import { invokeCommand, isNativeShell } from "./bridge";

/** Whether closing the window hides it to the tray instead of quitting. */
export async function setCloseToTray(enabled: boolean): Promise<void> {
  if (!isNativeShell) return;
  await invokeCommand("set_close_to_tray", { enabled });
}

/** The labels of the tray menu's two items. */
export async function setTrayLabels(open: string, quit: string): Promise<void> {
  if (!isNativeShell) return;
  await invokeCommand("tray_labels", { open, quit });
}

/** Whether the desktop shows the tray icon; true outside the native shell. */
export async function getTrayAvailable(): Promise<boolean> {
  if (!isNativeShell) return true;
  return invokeCommand<boolean>("shell:tray_available");
}

/** Calls `listener` whenever the desktop starts or stops showing the tray icon. */
export async function onTrayAvailable(listener: (available: boolean) => void): Promise<() => void> {
  if (!isNativeShell) return () => {};
  const { listenEvent } = await import("./services/events");
  return listenEvent("tray-available", listener);
}

/** Ends the program. */
export async function quitApp(): Promise<void> {
  if (!isNativeShell) return;
  await invokeCommand("quit_app");
}

/** Shows a notification through the store's own service (store builds only). */
export async function storeNotify(title: string, body: string): Promise<void> {
  if (!isNativeShell) return;
  await invokeCommand("store_notify", { title, body });
}
