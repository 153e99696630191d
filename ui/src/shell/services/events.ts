import { listenNative } from "../bridge";

/** The events the native side sends, with their payloads. */
export type NativeEvents = {
  "update-ready": string;
  /** Whether the desktop shows the tray icon, at every change. */
  "tray-available": boolean;
  /** The desktop's colour scheme changed: whether it is dark now. */
  "desktop-theme": boolean;
  /** The caret has stopped blinking: the focused field's caret is to start again, shown. */
  "caret-rest": null;
  /** The names for numbers may have changed; carries no contact data. */
  "contacts-changed": null;
};

export function listenEvent<K extends keyof NativeEvents>(
  event: K,
  handler: (payload: NativeEvents[K]) => void,
): () => void {
  return listenNative(event, (payload) => handler(payload as NativeEvents[K]));
}
