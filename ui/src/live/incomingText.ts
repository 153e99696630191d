import { isRecord } from "../lib/isRecord";
import type { IncomingText } from "./types";

const RECEIVED_KINDS = new Set(["received", "incoming"]);

function text(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** The received text a `new_message` payload carries, or null for any other kind of text. */
export function toIncomingText(payload: unknown): IncomingText | null {
  if (!isRecord(payload)) return null;
  const kind = payload.type ?? payload.direction;
  if (typeof kind !== "string" || !RECEIVED_KINDS.has(kind)) return null;
  const inner = isRecord(payload.message) ? payload.message : {};
  return {
    from: text(inner.sender) ?? text(inner.phoneNumber) ?? "",
    text: typeof inner.message === "string" ? inner.message : "",
    encrypted: inner.isE2EEncrypted === true,
  };
}
