// Opening a sealed text the way the phone app does (envelope version 2).
//
// The envelope is base64 of the compact JSON {"v":2,"k","iv","ct","t"}: `k` is a
// fresh AES-256 key wrapped with RSA-OAEP (SHA-1, MGF1 SHA-1, empty label) under
// the phone's public key; `ct` and `t` are the AES-GCM ciphertext and its 16-byte
// tag under the 12-byte `iv`. The plaintext is the compact JSON
// {"to","message","pad"}, where `pad` holds 256 - (L mod 256) spaces and L is the
// UTF-8 length of {"to","message"} alone.

import { constants, createDecipheriv, privateDecrypt } from 'node:crypto';

export const ENVELOPE_VERSION = 2;
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;
const KEY_BYTES = 32;
const IV_BYTES = 12;
const TAG_BYTES = 16;
const BLOCK = 256;

/** Why an envelope did not open; `message` is safe to show (it never holds key material). */
export class EnvelopeError extends Error {
  name = 'EnvelopeError';
}

function fromBase64(value, what) {
  if (typeof value !== 'string' || value === '' || !BASE64.test(value)) {
    throw new EnvelopeError(`${what} is not base64`);
  }
  return Buffer.from(value, 'base64');
}

const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

function parseJson(bytes, what) {
  try {
    return JSON.parse(strictUtf8.decode(bytes));
  } catch {
    throw new EnvelopeError(`${what} is not JSON`);
  }
}

/** The number of padding spaces for a payload whose compact JSON is `length` bytes long. */
export function paddingFor(length) {
  return BLOCK - (length % BLOCK);
}

/**
 * Opens an envelope with the phone's private key (a KeyObject).
 * Gives { to, message }; throws EnvelopeError when anything about it is off.
 */
export function openEnvelope(envelope, privateKey) {
  const outer = parseJson(fromBase64(envelope, 'the envelope'), 'the envelope');
  if (outer === null || typeof outer !== 'object' || Array.isArray(outer)) {
    throw new EnvelopeError('the envelope is not an object');
  }
  if (outer.v !== ENVELOPE_VERSION) throw new EnvelopeError(`unknown envelope version ${JSON.stringify(outer.v)}`);
  const wrapped = fromBase64(outer.k, 'k');
  const iv = fromBase64(outer.iv, 'iv');
  const ciphertext = fromBase64(outer.ct, 'ct');
  const tag = fromBase64(outer.t, 't');
  if (iv.length !== IV_BYTES) throw new EnvelopeError(`iv is ${iv.length} bytes, not ${IV_BYTES}`);
  if (tag.length !== TAG_BYTES) throw new EnvelopeError(`t is ${tag.length} bytes, not ${TAG_BYTES}`);

  let key;
  try {
    key = privateDecrypt({ key: privateKey, padding: constants.RSA_PKCS1_OAEP_PADDING, oaepHash: 'sha1' }, wrapped);
  } catch {
    throw new EnvelopeError('the key does not unwrap');
  }
  if (key.length !== KEY_BYTES) throw new EnvelopeError(`the key is ${key.length} bytes, not ${KEY_BYTES}`);

  let plain;
  try {
    const decipher = createDecipheriv('aes-256-gcm', key, iv, { authTagLength: TAG_BYTES });
    decipher.setAuthTag(tag);
    plain = Buffer.concat([decipher.update(ciphertext), decipher.final()]);
  } catch {
    throw new EnvelopeError('the text does not decrypt');
  }

  const payload = parseJson(plain, 'the sealed text');
  const { to, message, pad } = payload ?? {};
  if (typeof to !== 'string' || typeof message !== 'string' || typeof pad !== 'string') {
    throw new EnvelopeError('the sealed text lacks to, message or pad');
  }
  // The exact form: compact JSON with the keys in this order and nothing else.
  if (JSON.stringify({ to, message, pad }) !== plain.toString('utf8')) {
    throw new EnvelopeError('the sealed text is not in its compact form');
  }
  const expected = paddingFor(Buffer.byteLength(JSON.stringify({ to, message })));
  if (pad !== ' '.repeat(expected)) throw new EnvelopeError('the padding is wrong');
  return { to, message };
}
