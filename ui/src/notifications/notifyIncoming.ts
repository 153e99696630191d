import { i18n } from "../i18n";
import { getPreferences } from "../preferences";
import { notificationFor, type ReceivedText } from "./notificationFor";
import { showNotification } from "./showNotification";

function isWindowActive(): boolean {
  return document.visibilityState === "visible" && document.hasFocus();
}

/**
 * The notifier of received texts: decides with the preferences, the window's state and the
 * conversation on screen as they are now, then shows the notification. Never fails.
 */
export async function notifyIncoming(text: ReceivedText, activeThread: string | null): Promise<void> {
  try {
    const shown = notificationFor(text, {
      preferences: getPreferences(),
      windowActive: isWindowActive(),
      activeThread,
      t: (key) => i18n.t(key),
    });
    if (shown) await showNotification(shown.title, shown.body);
  } catch {
    // A missed notification is never reported.
  }
}
