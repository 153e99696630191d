import { getReadState, subscribeReadState } from "../conversations/readState";

/** What the user asked for through a notification of a conversation. */
export type OpenRequest = {
  readonly number: string;
  /** The text of an inline reply, to send as the reply box would; null to open the box. */
  readonly reply: string | null;
};

type Raised = { readonly notification: Notification; readonly at: string };

let opener: ((request: OpenRequest) => void) | null = null;
// The notifications of this sign-in still on the desktop, by conversation.
const raised = new Map<string, Raised[]>();
let followingReads = false;

/** The click of a notification as the shell fires it: the action and an inline reply's text. */
type NotificationClick = Event & { action?: unknown; reply?: unknown };

function forget(number: string, notification: Notification): boolean {
  const list = raised.get(number);
  const index = list?.findIndex((entry) => entry.notification === notification) ?? -1;
  if (!list || index < 0) return false;
  list.splice(index, 1);
  if (list.length === 0) raised.delete(number);
  return true;
}

/** Reading a conversation withdraws the notifications raised for it before that moment. */
function withdrawRead(): void {
  const { seen } = getReadState();
  for (const [number, list] of [...raised]) {
    const mark = Object.hasOwn(seen, number) ? seen[number] : undefined;
    if (mark === undefined) continue;
    const seenAt = Date.parse(mark);
    for (const entry of list.filter((item) => Date.parse(item.at) <= seenAt)) {
      forget(number, entry.notification);
      entry.notification.close();
    }
  }
}

/**
 * Follows a notification raised for the conversation with `number`: acting on it asks the
 * screen to open that conversation, and reading the conversation withdraws it.
 */
export function trackNotification(number: string, notification: Notification): void {
  if (!followingReads) {
    followingReads = true;
    subscribeReadState(withdrawRead);
  }
  const list = raised.get(number) ?? [];
  list.push({ notification, at: new Date().toISOString() });
  raised.set(number, list);
  notification.onclick = (event: NotificationClick) => {
    // A notification of an earlier sign-in only brings the window up (the shell does that).
    if (!forget(number, notification) || !opener) return;
    const reply = event.action === "reply" && typeof event.reply === "string" ? event.reply : null;
    opener({ number, reply });
  };
  notification.onclose = () => forget(number, notification);
}

/**
 * Makes `open` the receiver of the requests of notifications while the signed-in screen is up.
 * Giving it up (at sign-out) forgets every notification raised so far: acting on one of them
 * later leads nowhere but to the window.
 */
export function setOpenRequestHandler(open: (request: OpenRequest) => void): () => void {
  opener = open;
  return () => {
    if (opener !== open) return;
    opener = null;
    raised.clear();
  };
}
