// Seals a text so that only the user's own phone can open it (envelope version 2): the text
// is encrypted under a fresh AES-256-GCM key, and that key under the phone's RSA-OAEP key.
import { base64ToBytes, bytesToBase64 } from "./base64";

/** What the phone gets to read: the recipient and the text. */
export type SealedPayload = { to: string; message: string };

/** The envelope's form; the phone app checks `v` before anything else. */
export type Envelope = { v: 2; k: string; iv: string; ct: string; t: string };

const BLOCK = 256;
const KEY_BYTES = 32;
const IV_BYTES = 12;
const TAG_BITS = 128;

const utf8 = new TextEncoder();

/**
 * Spaces that bring the sealed JSON to a whole number of 256-byte blocks (plus the fixed cost
 * of the `pad` member), so the envelope's size says little about the text's length. Between
 * 1 and 256 of them.
 */
export function paddingFor(payload: SealedPayload): string {
  const length = utf8.encode(JSON.stringify({ to: payload.to, message: payload.message })).length;
  return " ".repeat(BLOCK - (length % BLOCK));
}

function importPhoneKey(publicKey: string): Promise<CryptoKey> {
  return crypto.subtle.importKey(
    "spki",
    base64ToBytes(publicKey),
    { name: "RSA-OAEP", hash: "SHA-1" },
    false,
    ["encrypt"],
  );
}

/**
 * The envelope for `payload`, readable only with the private key that belongs to
 * `publicKey` (base64 of the phone's SubjectPublicKeyInfo), as base64 of its JSON.
 */
export async function sealForPhone(publicKey: string, payload: SealedPayload): Promise<string> {
  const phoneKey = await importPhoneKey(publicKey);
  const plaintext = utf8.encode(
    JSON.stringify({ to: payload.to, message: payload.message, pad: paddingFor(payload) }),
  );

  const rawKey = crypto.getRandomValues(new Uint8Array(KEY_BYTES));
  const iv = crypto.getRandomValues(new Uint8Array(IV_BYTES));
  try {
    const textKey = await crypto.subtle.importKey("raw", rawKey, "AES-GCM", false, ["encrypt"]);
    const sealed = new Uint8Array(
      await crypto.subtle.encrypt({ name: "AES-GCM", iv, tagLength: TAG_BITS }, textKey, plaintext),
    );
    const wrappedKey = new Uint8Array(
      await crypto.subtle.encrypt({ name: "RSA-OAEP" }, phoneKey, rawKey),
    );
    const tagStart = sealed.length - TAG_BITS / 8;
    const envelope: Envelope = {
      v: 2,
      k: bytesToBase64(wrappedKey),
      iv: bytesToBase64(iv),
      ct: bytesToBase64(sealed.subarray(0, tagStart)),
      t: bytesToBase64(sealed.subarray(tagStart)),
    };
    return bytesToBase64(utf8.encode(JSON.stringify(envelope)));
  } finally {
    rawKey.fill(0);
  }
}
