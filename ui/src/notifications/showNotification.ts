import { isNativeShell } from "../shell/bridge";
import { storeNotify } from "../shell/commands";
import { isHiddenNumber } from "../conversations/display";
import { i18n } from "../i18n";
import { loadBackend } from "../session/backend";
import type { NotificationAction } from "../shell/services/notifications";
import { trackNotification } from "./openRequests";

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
 * it does nothing. Settles when the notification is handed on or given up; never fails. With
 * the `number` of a conversation, acting on the notification opens it (with a "Reply" button
 * where the number can be answered), and reading it withdraws the notification.
 */
export async function showNotification(title: string, body: string, number?: string): Promise<void> {
  if (!isNativeShell) return;
  try {
    if (await isStoreBuild()) {
      await storeNotify(title, body);
      return;
    }
    const { notificationsAllowed, showNotification: show } = await import(
      "../shell/services/notifications"
    );
    if (!(await notificationsAllowed())) return;
    if (!number) {
      show(title, body);
      return;
    }
    const actions: NotificationAction[] = [{ action: "default", title: i18n.t("notify.open") }];
    if (!isHiddenNumber(number)) actions.push({ action: "reply", title: i18n.t("notify.reply") });
    trackNotification(number, show(title, body, actions));
  } catch {
    // A missed notification is never reported.
  }
}
