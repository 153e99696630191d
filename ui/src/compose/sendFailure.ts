import { SendError } from "../live/sendError";
import { SealingUnavailable } from "./sendRequest";

/** What the user is told about a failed send: a catalog key, or the server's own words. */
export type SendFailureText = { key: string } | { text: string };

function statusOf(failure: unknown): unknown {
  return typeof failure === "object" && failure !== null && "status" in failure
    ? failure.status
    : undefined;
}

/**
 * The one text for a failed send, the first that applies: a text to be sealed for a phone that
 * can no longer take sealed texts, the phone's access turned off, no
 * live connection, the phone refusing, the server's own message, and for any other failure
 * (the key request, sealing, a closed connection) a missing answer or a plain failure.
 */
export function sendFailureText(failure: unknown): SendFailureText {
  if (failure instanceof SealingUnavailable) return { key: "compose.sealLost" };
  if (failure instanceof SendError) {
    if (failure.unlinked) return { key: "compose.unlinked" };
    if (failure.message === "not-connected") return { key: "compose.notConnected" };
    if (failure.message === "failed") return { key: "compose.failed" };
    return { text: failure.message };
  }
  return statusOf(failure) === 0 ? { key: "errors.network" } : { key: "compose.failed" };
}
