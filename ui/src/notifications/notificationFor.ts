import type { Preferences } from "../preferences";

/** A received text, as the notifier reads it. */
export type ReceivedText = {
  from: string;
  text: string;
  encrypted: boolean;
};

/** What the decision depends on besides the text itself, read when the text arrives. */
export type NotifyContext = {
  preferences: Pick<Preferences, "notify" | "notifyShowsText">;
  /** The page is visible and the window has the focus. */
  windowActive: boolean;
  /** The number of the conversation on screen, or null. */
  activeThread: string | null;
  /** The catalog, in the UI's language of the moment. */
  t: (key: "messages.hiddenNumber" | "messages.encrypted" | "notify.newText") => string;
};

export type NotificationText = { title: string; body: string };

/** Whether a received text is announced, and with which title and body; null when it is not. */
export function notificationFor(text: ReceivedText, context: NotifyContext): NotificationText | null {
  const { preferences, windowActive, activeThread, t } = context;
  if (!preferences.notify) return null;
  if (windowActive && activeThread !== null && activeThread === text.from) return null;
  const title = text.from === "" || text.from.startsWith("[") ? t("messages.hiddenNumber") : text.from;
  let body: string;
  if (!preferences.notifyShowsText) body = t("notify.newText");
  else if (text.encrypted) body = t("messages.encrypted");
  else body = text.text;
  return { title, body };
}
