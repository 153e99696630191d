import { isNativeShell } from "../shell/bridge";
import { storeNotify } from "../shell/commands";
import { loadBackend } from "../session/backend";

let storeFlag: Promise<boolean> | undefined;

/** The server description's store flag, asked once per run; false when it cannot be read. */
export function isStoreBuild(): Promise<boolean> {
  storeFlag ??= loadBackend()
    .then((backend) => backend.serverInfo())
    .then((info) => info.store === true)
    .catch(() => false);
  return storeFlag;
}

/**
 * Hands one notification to the desktop: through the store's command in a store build, else
 * through the shell's notification facility once permission is there. Outside the native shell
 * it does nothing. Settles when the notification is handed on or given up; never fails.
 */
export async function showNotification(title: string, body: string): Promise<void> {
  if (!isNativeShell) return;
  try {
    if (await isStoreBuild()) {
      await storeNotify(title, body);
      return;
    }
    const { notificationsAllowed, showNotification: show } = await import(
      "../shell/services/notifications"
    );
    if (await notificationsAllowed()) show(title, body);
  } catch {
    // A missed notification is never reported.
  }
}
