/** Whether a text to this phone can be sealed: "ready", "shared" (another account's) or "unsupported". */
export type EncryptionStatus = "ready" | "shared" | "unsupported";

/** The fields of a phone that decide whether it can open sealed texts. */
export type SealingPhone = {
  isOwner?: boolean;
  hasPublicKey?: boolean;
  /** The phone app's sealing protocol version; an app that leaves it out speaks version 1. */
  e2eVersion?: number;
};

/** The phone has published a key and its app opens version 2 envelopes. */
export function supportsEncryption(phone: SealingPhone): boolean {
  return phone.hasPublicKey === true && (phone.e2eVersion ?? 1) >= 2;
}

export function encryptionStatus(phone: SealingPhone | null | undefined): EncryptionStatus {
  if (!phone) return "unsupported";
  if (phone.isOwner === false) return "shared";
  return supportsEncryption(phone) ? "ready" : "unsupported";
}
