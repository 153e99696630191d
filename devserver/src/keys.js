// The phones' encryption keys. A real phone makes its RSA key pair itself and
// publishes the public half; here each phone gets one on first use, kept for
// the life of the process so that the private half can open what the desktop
// sealed for the phone.

import { generateKeyPair } from 'node:crypto';
import { promisify } from 'node:util';

const generate = promisify(generateKeyPair);
const pairs = new Map();

/** The key pair of a phone: { publicKey: base64 SPKI DER, privateKey: KeyObject }. */
export function phoneKeyPair(phoneId) {
  if (!pairs.has(phoneId)) {
    const pair = generate('rsa', { modulusLength: 2048 }).then(({ publicKey, privateKey }) => ({
      publicKey: publicKey.export({ type: 'spki', format: 'der' }).toString('base64'),
      privateKey,
    }));
    pair.catch(() => pairs.delete(phoneId));
    pairs.set(phoneId, pair);
  }
  return pairs.get(phoneId);
}
