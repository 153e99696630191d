// @vitest-environment node
import { base64ToBytes, bytesToBase64 } from "./base64";
import { sealForPhone } from "./sealForPhone";

const utf8 = new TextEncoder();
const TO = "+14155550123";

type Phone = { publicKey: string; privateKey: CryptoKey };

async function phone(): Promise<Phone> {
  const pair = await crypto.subtle.generateKey(
    { name: "RSA-OAEP", modulusLength: 2048, publicExponent: new Uint8Array([1, 0, 1]), hash: "SHA-1" },
    true,
    ["encrypt", "decrypt"],
  );
  const spki = new Uint8Array(await crypto.subtle.exportKey("spki", pair.publicKey));
  return { publicKey: bytesToBase64(spki), privateKey: pair.privateKey };
}

// Opens an envelope the way the phone app does, keeping the raw pieces for the checks.
async function open(envelope: string, privateKey: CryptoKey) {
  const json = new TextDecoder().decode(base64ToBytes(envelope));
  const outer = JSON.parse(json) as Record<string, unknown>;
  const field = (name: string) => base64ToBytes(String(outer[name]));
  const rawKey = await crypto.subtle.decrypt({ name: "RSA-OAEP" }, privateKey, field("k"));
  const key = await crypto.subtle.importKey("raw", rawKey, "AES-GCM", false, ["decrypt"]);
  const sealed = new Uint8Array([...field("ct"), ...field("t")]);
  const plain = new Uint8Array(
    await crypto.subtle.decrypt({ name: "AES-GCM", iv: field("iv"), tagLength: 128 }, key, sealed),
  );
  const text = new TextDecoder().decode(plain);
  return { json, outer, rawKey: new Uint8Array(rawKey), iv: field("iv"), tag: field("t"), plain, text };
}

// A message that makes the compact JSON of {to, message} exactly `bytes` long.
function messageFor(bytes: number): string {
  const overhead = utf8.encode(JSON.stringify({ to: TO, message: "" })).length;
  return "x".repeat(bytes - overhead);
}

describe("sealForPhone", () => {
  let key: Phone;
  beforeAll(async () => {
    key = await phone();
  });

  it("seals an envelope of version 2 that the phone's private key opens", async () => {
    const opened = await open(await sealForPhone(key.publicKey, { to: TO, message: "Hi there" }), key.privateKey);
    expect(Object.keys(opened.outer)).toEqual(["v", "k", "iv", "ct", "t"]);
    expect(opened.outer.v).toBe(2);
    expect(opened.json.startsWith('{"v":2,"k":"')).toBe(true);
    expect(opened.json).not.toMatch(/\s/);
    expect(opened.rawKey).toHaveLength(32);
    expect(opened.iv).toHaveLength(12);
    expect(opened.tag).toHaveLength(16);
    const inner = JSON.parse(opened.text) as Record<string, string>;
    expect(Object.keys(inner)).toEqual(["to", "message", "pad"]);
    expect(inner.to).toBe(TO);
    expect(inner.message).toBe("Hi there");
    expect(opened.text.startsWith(`{"to":"${TO}","message":"Hi there","pad":" `)).toBe(true);
    expect(opened.plain.length % 256).toBe(9);
  });

  it.each([
    [256, 256],
    [255, 1],
    [257, 255],
    [512, 256],
  ])("pads a %i-byte payload with %i spaces", async (bytes, spaces) => {
    const message = messageFor(bytes);
    const opened = await open(await sealForPhone(key.publicKey, { to: TO, message }), key.privateKey);
    const inner = JSON.parse(opened.text) as Record<string, string>;
    expect(inner.message).toBe(message);
    expect(inner.pad).toBe(" ".repeat(spaces));
  });

  it("counts the padding in UTF-8 bytes and writes other characters unescaped", async () => {
    const message = 'Ce faci? ș "quoted" \\ / 😀\nline';
    const opened = await open(await sealForPhone(key.publicKey, { to: TO, message }), key.privateKey);
    expect(opened.plain.length % 256).toBe(9);
    expect(opened.text).toContain('"message":"Ce faci? ș \\"quoted\\" \\\\ / 😀\\nline"');
    expect((JSON.parse(opened.text) as { message: string }).message).toBe(message);
  });

  it("draws a fresh key and vector for every text", async () => {
    const payload = { to: TO, message: "same text" };
    const a = await open(await sealForPhone(key.publicKey, payload), key.privateKey);
    const b = await open(await sealForPhone(key.publicKey, payload), key.privateKey);
    expect(a.rawKey).not.toEqual(b.rawKey);
    expect(a.iv).not.toEqual(b.iv);
    expect(a.outer.ct).not.toEqual(b.outer.ct);
  });

  it("uses standard base64 with padding", async () => {
    const envelope = await sealForPhone(key.publicKey, { to: TO, message: "padding check" });
    expect(envelope).toMatch(/^[A-Za-z0-9+/]+={0,2}$/);
    expect(envelope.length % 4).toBe(0);
    const { outer } = await open(envelope, key.privateKey);
    for (const name of ["k", "iv", "ct", "t"]) {
      expect(String(outer[name])).toMatch(/^[A-Za-z0-9+/]*={0,2}$/);
      expect(String(outer[name]).length % 4).toBe(0);
    }
  });

  it("refuses a key that is not an RSA public key", async () => {
    await expect(sealForPhone("bm90IGEga2V5", { to: TO, message: "x" })).rejects.toThrow();
    await expect(sealForPhone("%%%", { to: TO, message: "x" })).rejects.toThrow();
  });
});
