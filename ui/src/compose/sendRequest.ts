import type { Phone } from "../phones/api/phones";
import { SendError } from "../live/sendError";
import type { SendRequest } from "../live/types";
import { sealForPhone } from "../sealing/sealForPhone";

/** What the server keeps as the text of a sealed one; only the phone sees the real text. */
export const SEALED_PLACEHOLDER = "[E2E encrypted]";

/** A text to send, as a writing place hands it over. */
export type SendInput = {
  /** The phone that is to send it. */
  phone: Phone;
  /** The recipient, normalised. */
  to: string;
  /** The text, trimmed. */
  text: string;
  /** Seal the text for the phone. */
  encrypt: boolean;
  /** The SIM subscription to send from, when known. */
  subscriptionId?: number;
};

/** Fetches one phone with its public key; fails with an ApiError. */
export type PhoneFetcher = (id: string) => Promise<Phone>;

/**
 * The `send_sms` payload for `input`, keys in wire order. A sealed text fetches the phone's
 * current key first; a phone without one fails the send.
 */
export async function buildSendRequest(input: SendInput, fetchPhone: PhoneFetcher): Promise<SendRequest> {
  const head = { deviceId: input.phone.id, phoneNumber: input.to };
  let request: SendRequest;
  if (input.encrypt) {
    const { publicKey } = await fetchPhone(input.phone.id);
    if (typeof publicKey !== "string" || publicKey === "") throw new SendError("failed");
    request = {
      ...head,
      message: SEALED_PLACEHOLDER,
      isE2EEncrypted: true,
      encryptedPayload: await sealForPhone(publicKey, { to: input.to, message: input.text }),
    };
  } else {
    request = { ...head, message: input.text };
  }
  if (typeof input.subscriptionId === "number") request.subscriptionId = input.subscriptionId;
  return request;
}
