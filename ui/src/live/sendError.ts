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

/** The failure an answer carries: unlinked, the server's own text, or "failed". */
export function failureOf(answer: Record<string, unknown>): SendError {
  if (isUnlinkedError(answer)) return new SendError("unlinked", true);
  return new SendError(typeof answer.message === "string" ? answer.message : "failed");
}
