import type { Message } from "../conversations/types";

export type StatusTone = "error" | "muted" | "warning";

/** "failed" in the error colour, "sent" and "delivered" muted, any other status as a warning. */
export function statusTone(status: string): StatusTone {
  if (status === "failed") return "error";
  if (status === "sent" || status === "delivered") return "muted";
  return "warning";
}

const KNOWN_STATUSES = new Set(["pending", "sent", "delivered", "failed", "unconfirmed", "received"]);

/** The catalog key of a status, or null when the catalog has none and the word is shown as it is. */
export function statusKey(status: string): string | null {
  return KNOWN_STATUSES.has(status) ? `messages.status.${status}` : null;
}

/**
 * The ids of the texts whose delivery state shows: the newest outgoing text of the loaded ones,
 * and every text that is pending or failed. `oldestFirst` is the view's order.
 */
export function textsShowingState(oldestFirst: readonly Message[]): Set<string> {
  const shown = new Set<string>();
  for (const message of oldestFirst) {
    if (message.status === "failed" || message.status === "pending") shown.add(message.id);
  }
  for (let index = oldestFirst.length - 1; index >= 0; index--) {
    const message = oldestFirst[index];
    if (message?.type === "outgoing") {
      shown.add(message.id);
      break;
    }
  }
  return shown;
}

/** Whether a text's local calendar day differs from the one before it (or it is the first). */
export function startsNewDay(time: string, previousTime: string | undefined): boolean {
  if (previousTime === undefined) return true;
  const a = new Date(time);
  const b = new Date(previousTime);
  return (
    a.getFullYear() !== b.getFullYear() || a.getMonth() !== b.getMonth() || a.getDate() !== b.getDate()
  );
}
