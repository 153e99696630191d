import { isNativeShell } from "../bridge";

/** Whether desktop notifications may be shown; asks only where the platform needs asking. */
export async function notificationsAllowed(): Promise<boolean> {
  if (typeof Notification === "undefined") return false;
  if (Notification.permission === "granted") return true;
  if (Notification.permission === "denied" && !isNativeShell) return false;
  return (await Notification.requestPermission()) === "granted";
}

/** An action a notification offers: "default" (a click on it) or "reply", with its label. */
export type NotificationAction = { action: "default" | "reply"; title: string };

/**
 * Shows one desktop notification through the page's notification interface. The shell fires its
 * "click" event when the user acts on it, with the `action` and the `reply` text of an inline
 * reply, and withdraws it on `close()`.
 */
export function showNotification(title: string, body: string, actions: NotificationAction[] = []): Notification {
  // The actions member is the standard's, for notifications that pages may act on.
  return new Notification(title, { body, actions } as NotificationOptions);
}
