// @vitest-environment node
import { encryptionStatus, supportsEncryption } from "./encryption";

describe("encryptionStatus", () => {
  it.each([
    ["no phone", null, "unsupported"],
    ["a phone with a key and version 2", { hasPublicKey: true, e2eVersion: 2 }, "ready"],
    ["a newer protocol", { hasPublicKey: true, e2eVersion: 3 }, "ready"],
    ["a key but no version (an old app)", { hasPublicKey: true }, "unsupported"],
    ["a key with version 1", { hasPublicKey: true, e2eVersion: 1 }, "unsupported"],
    ["version 2 without a key", { hasPublicKey: false, e2eVersion: 2 }, "unsupported"],
    ["a shared phone with a key", { isOwner: false, hasPublicKey: true, e2eVersion: 2 }, "shared"],
    ["a shared phone without a key", { isOwner: false }, "shared"],
    ["an owned phone", { isOwner: true, hasPublicKey: true, e2eVersion: 2 }, "ready"],
  ])("%s", (_name, phone, expected) => {
    expect(encryptionStatus(phone)).toBe(expected);
  });

  it("supports encryption only with exactly true for the key flag", () => {
    expect(supportsEncryption({ hasPublicKey: "yes" as unknown as boolean, e2eVersion: 2 })).toBe(false);
    expect(supportsEncryption({ hasPublicKey: true, e2eVersion: 2 })).toBe(true);
  });
});
