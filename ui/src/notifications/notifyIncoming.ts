import { titleWithContactName } from "../contacts/notificationTitle";
import { isWindowActive } from "../conversation/isWindowActive";
import { i18n } from "../i18n";
import { setIncomingTextHandler } from "../live/incoming";
import type { IncomingText } from "../live/types";
import { getPreferences } from "../preferences";
import { notificationFor } from "./notificationFor";
import { showNotification } from "./showNotification";

/**
 * The notifier of received texts: decides with the preferences, the window's state and the
 * conversation on screen as they are now, then shows the notification. Never fails.
 */
export async function notifyIncoming(text: IncomingText, activeThread: string | null): Promise<void> {
  try {
    const shown = notificationFor(text, {
      preferences: getPreferences(),
      windowActive: isWindowActive(),
      activeThread,
      t: (key) => i18n.t(key),
    });
    if (!shown) return;
    // The contact's name leads the title; the number follows it there, so the body stays the
    // text alone.
    const title = await titleWithContactName(text.from, shown.title, (name, number) =>
      i18n.t("contacts.notificationTitle", { name, number }),
    );
    await showNotification(title, shown.body);
  } catch {
    // A missed notification is never reported.
  }
}

/** Makes the notifier the live connection's receiver of incoming texts. */
export function installNotifier(): void {
  setIncomingTextHandler(notifyIncoming);
}
