import type { Message } from "./types";

/** A number that the phone keeps to itself; it is shown as "Hidden number" and cannot be answered. */
export function isHiddenNumber(number: string): boolean {
  return number.startsWith("[");
}

/** The digits of a typed number, with its leading plus sign kept. */
export function normalizeNumber(text: string): string {
  const trimmed = text.trim();
  const digits = trimmed.replace(/\D/g, "");
  return trimmed.startsWith("+") ? `+${digits}` : digits;
}

/** When a text happened: for an incoming text when the phone got it, else when the server did. */
export function messageTime(message: Message): string {
  if (message.type === "incoming") return message.receivedAt ?? message.createdAt;
  return message.createdAt;
}
