// Time to seal one text, with Node's Web Cryptography interface:
//   cd ui && npx vitest bench --run src/sealing
import { bench } from "vitest";
import { bytesToBase64 } from "./base64";
import { sealForPhone } from "./sealForPhone";

const pair = await crypto.subtle.generateKey(
  { name: "RSA-OAEP", modulusLength: 2048, publicExponent: new Uint8Array([1, 0, 1]), hash: "SHA-1" },
  true,
  ["encrypt", "decrypt"],
);
const publicKey = bytesToBase64(new Uint8Array(await crypto.subtle.exportKey("spki", pair.publicKey)));

bench("seal a 160-character text for the phone", async () => {
  await sealForPhone(publicKey, { to: "+14155550123", message: "x".repeat(160) });
});

bench("seal a 1600-character text for the phone", async () => {
  await sealForPhone(publicKey, { to: "+14155550123", message: "ș".repeat(1600) });
});
