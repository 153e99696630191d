import { isNativeShell } from "../bridge";

/** Whether desktop notifications may be shown; asks only where the platform needs asking. */
export async function notificationsAllowed(): Promise<boolean> {
  if (typeof Notification === "undefined") return false;
  if (Notification.permission === "granted") return true;
  if (Notification.permission === "denied" && !isNativeShell) return false;
  return (await Notification.requestPermission()) === "granted";
}

/** Shows one desktop notification through the page's notification interface. */
export function showNotification(title: string, body: string): void {
  new Notification(title, { body });
}
