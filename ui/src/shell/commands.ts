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
