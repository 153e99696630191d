// Shared by the tests: seals a text for a phone the way the desktop program
// does, with hooks to get one part of it wrong.

import { constants, createCipheriv, createPublicKey, publicEncrypt, randomBytes } from 'node:crypto';

/**
 * The envelope for `to` and `message` under the phone's public key (base64 SPKI DER).
 * `spoil` may change the padded payload text ({ plain }) or the envelope object ({ envelope }).
 */
export function seal(publicKey, to, message, spoil = {}) {
  const key = createPublicKey({ key: Buffer.from(publicKey, 'base64'), format: 'der', type: 'spki' });
  const length = Buffer.byteLength(JSON.stringify({ to, message }));
  const pad = ' '.repeat(256 - (length % 256));
  const plain = spoil.plain?.({ to, message, pad }) ?? JSON.stringify({ to, message, pad });
  const aesKey = randomBytes(32);
  const iv = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', aesKey, iv, { authTagLength: 16 });
  const ct = Buffer.concat([cipher.update(plain, 'utf8'), cipher.final()]);
  const k = publicEncrypt({ key, padding: constants.RSA_PKCS1_OAEP_PADDING, oaepHash: 'sha1' }, aesKey);
  let envelope = { v: 2, k: k.toString('base64'), iv: iv.toString('base64'), ct: ct.toString('base64'), t: cipher.getAuthTag().toString('base64') };
  envelope = spoil.envelope?.(envelope) ?? envelope;
  return Buffer.from(JSON.stringify(envelope)).toString('base64');
}
