import type { IncomingText } from "./types";

/** Tells the user about a received text; `activeThread` is the conversation on screen. */
export type IncomingTextHandler = (text: IncomingText, activeThread: string | null) => unknown;

let handler: IncomingTextHandler = () => {};
let queue: Promise<unknown> = Promise.resolve();

/** Sets who is told about received texts; null sets nobody. */
export function setIncomingTextHandler(next: IncomingTextHandler | null): void {
  handler = next ?? (() => {});
}

/**
 * Hands a received text to the handler, one at a time in arrival order. A failing handler is
 * ignored: a missed notice never disturbs the live connection.
 */
export function deliverIncomingText(text: IncomingText, activeThread: string | null): void {
  queue = queue.then(() => handler(text, activeThread)).catch(() => {});
}
