// Typed requests to the native update service. None of them carries `lang`; outside the native
// shell each yields its fixed default.
import { invokeCommand, isNativeShell } from "./bridge";

/** The update service's status: whether the program updates itself, and the version ready. */
export type UpdateState = { enabled: boolean; ready: string | null };

const outsideShell: UpdateState = Object.freeze({ enabled: false, ready: null });

export async function getUpdateState(): Promise<UpdateState> {
  if (!isNativeShell) return outsideShell;
  return invokeCommand<UpdateState>("update_state");
}

/** Checks the feed now and downloads a newer release; rejects with the failure's text. */
export async function checkForUpdate(): Promise<UpdateState> {
  if (!isNativeShell) return outsideShell;
  return invokeCommand<UpdateState>("update_check");
}

/** Installs the release that is ready and restarts the program; rejects when that fails. */
export async function installUpdate(): Promise<void> {
  if (!isNativeShell) return;
  await invokeCommand("update_install");
}

/** Calls `listener` with the version of every release that becomes ready; yields the unsubscriber. */
export async function onUpdateReady(listener: (version: string) => void): Promise<() => void> {
  if (!isNativeShell) return () => {};
  const { listenEvent } = await import("./services/events");
  return listenEvent("update-ready", listener);
}

/** Whether the program starts with the computer; null outside the native shell. */
export async function getAutostart(): Promise<boolean | null> {
  if (!isNativeShell) return null;
  const { isAutostartEnabled } = await import("./services/autostart");
  return isAutostartEnabled();
}

export async function setAutostart(on: boolean): Promise<void> {
  if (!isNativeShell) return;
  const { enableAutostart, disableAutostart } = await import("./services/autostart");
  await (on ? enableAutostart() : disableAutostart());
}
