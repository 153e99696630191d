import { titleWithContactName } from "../contacts/notificationTitle";
import { isWindowActive } from "../lib/isWindowActive";
import { i18n } from "../i18n";
import type { IncomingContext, IncomingText } from "../live/types";
import { getPreferences } from "../preferences";
import { notificationFor, type NotificationText } from "./notificationFor";
import { showNotification } from "./showNotification";

// Notifications are handed on one at a time, in the order the texts arrived.
let showing: Promise<void> = Promise.resolve();

/**
 * The notifier of received texts. It decides as the text arrives, with the preferences, the
 * window's state, the conversation on screen and the language of that moment, and queues only
 * the showing, which is dropped when the session that brought the text has ended by then.
 * Settles when this text's notification is handed on or given up; never fails.
 */
export function notifyIncoming(text: IncomingText, { activeThread, signal }: IncomingContext): Promise<void> {
  let shown: NotificationText | null;
  try {
    shown = notificationFor(text, {
      preferences: getPreferences(),
      windowActive: isWindowActive(),
      activeThread,
      t: (key) => i18n.t(key),
    });
  } catch {
    return Promise.resolve();
  }
  if (!shown) return Promise.resolve();
  const { title, body } = shown;
  // A text without a sender has no conversation to lead to.
  const number = text.from || undefined;
  const lng = i18n.language;
  // The contact's name leads the title and the number follows it there, so the body stays the
  // text alone.
  const named = () =>
    titleWithContactName(text.from, title, (name, shownNumber) =>
      i18n.t("contacts.notificationTitle", { name, number: shownNumber, lng }),
    );
  showing = showing
    .then(async () => {
      if (signal.aborted) return;
      const shownTitle = await named();
      if (!signal.aborted) await showNotification(shownTitle, body, number);
    })
    .catch(() => {
      // A missed notification is never reported.
    });
  return showing;
}
