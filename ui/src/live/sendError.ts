import { isRecord } from "../lib/isRecord";

/** Why a send failed: "not-connected", "unlinked", "failed" or a text from the server. */
export class SendError extends Error {
  override readonly name = "SendError";
  /** The phone's owner switched off access for the dashboard. */
  readonly unlinked: boolean;

  constructor(message: string, unlinked = false) {
    super(message);
    this.unlinked = unlinked;
  }
}

const UNLINKED = "DASHBOARD_UNLINKED";

/** A server answer saying that the phone no longer allows sending from the dashboard. */
export function isUnlinkedError(answer: unknown): boolean {
  if (!isRecord(answer)) return false;
  if (answer.code === UNLINKED) return true;
  return isRecord(answer.message) && answer.message.code === UNLINKED;
}

/**
 * The failure an answer carries: unlinked, the server's own text, or "failed". An empty text
 * from the server counts as none.
 */
export function failureOf(answer: Record<string, unknown>): SendError {
  if (isUnlinkedError(answer)) return new SendError("unlinked", true);
  const said = answer.message;
  return new SendError(typeof said === "string" && said !== "" ? said : "failed");
}

/**
 * A send cut off because its connection was closed (the session ended): the user who started it
 * is gone, so it is settled without a word.
 */
export class ConnectionClosed extends Error {
  override readonly name = "ConnectionClosed";

  constructor() {
    super("closed");
  }
}
