// Sign-in sessions and their token pairs.
//
// A session is one sign-in. It owns exactly one live refresh token, which is
// replaced on every refresh, and any number of access tokens: HS256 JWTs that
// name the session in the claim "sid". Ending a session (sign-out, revocation)
// makes its refresh token and all of its access tokens useless at once.

import { randomBytes, randomUUID } from 'node:crypto';
import { SignJWT, jwtVerify, errors as joseErrors } from 'jose';

export const DEFAULT_ACCESS_SECONDS = 15 * 60;
export const DEFAULT_REFRESH_SECONDS = 30 * 24 * 60 * 60;

export class TokenService {
  #secret = randomBytes(32);
  /** session id -> { userId, refreshToken, refreshExpiresAt } */
  #sessions = new Map();
  /** refresh token -> session id */
  #byRefresh = new Map();

  constructor({ accessSeconds = DEFAULT_ACCESS_SECONDS, refreshSeconds = DEFAULT_REFRESH_SECONDS } = {}) {
    this.defaults = { accessSeconds, refreshSeconds };
    this.resetLifetimes();
  }

  resetLifetimes() {
    this.accessSeconds = this.defaults.accessSeconds;
    this.refreshSeconds = this.defaults.refreshSeconds;
  }

  /** Starts a session for the user and gives its first token pair. */
  async signIn(userId) {
    const sid = randomUUID();
    this.#sessions.set(sid, { userId });
    return this.#issue(sid);
  }

  /**
   * Trades a refresh token for a new pair. The given token stops working.
   * Gives null when the token is unknown, replaced already, expired or revoked.
   */
  async refresh(refreshToken) {
    const sid = this.#byRefresh.get(refreshToken);
    const session = sid && this.#sessions.get(sid);
    if (!session) return null;
    if (session.refreshExpiresAt <= Date.now()) {
      this.#end(sid);
      return null;
    }
    return this.#issue(sid);
  }

  /** The user id behind a live refresh token, or null. */
  ownerOfRefresh(refreshToken) {
    const sid = this.#byRefresh.get(refreshToken);
    return (sid && this.#sessions.get(sid)?.userId) ?? null;
  }

  /** Ends the session that holds this refresh token. */
  revokeRefresh(refreshToken) {
    const sid = this.#byRefresh.get(refreshToken);
    if (sid) this.#end(sid);
  }

  /** Ends every session: no token handed out so far is accepted any more. */
  revokeAll() {
    this.#sessions.clear();
    this.#byRefresh.clear();
  }

  /**
   * Checks an access token. Gives { userId, sid } or { error } where error is
   * "expired" or "invalid".
   */
  async verifyAccess(token, { allowExpired = false } = {}) {
    let payload;
    try {
      ({ payload } = await jwtVerify(token, this.#secret, { algorithms: ['HS256'] }));
    } catch (err) {
      const expired = err instanceof joseErrors.JWTExpired;
      // The claims are checked after the signature, so an expired token's payload is genuine.
      if (!expired || !allowExpired) return { error: expired ? 'expired' : 'invalid' };
      payload = err.payload;
    }
    const session = this.#sessions.get(payload.sid);
    if (!session || session.userId !== payload.sub) return { error: 'invalid' };
    return { userId: session.userId, sid: payload.sid };
  }

  async #issue(sid) {
    const session = this.#sessions.get(sid);
    if (session.refreshToken) this.#byRefresh.delete(session.refreshToken);
    session.refreshToken = randomBytes(32).toString('base64url');
    session.refreshExpiresAt = Date.now() + this.refreshSeconds * 1000;
    this.#byRefresh.set(session.refreshToken, sid);

    const now = Math.floor(Date.now() / 1000);
    const accessToken = await new SignJWT({ sid })
      .setProtectedHeader({ alg: 'HS256', typ: 'JWT' })
      .setSubject(session.userId)
      .setJti(randomUUID())
      .setIssuedAt(now)
      .setExpirationTime(now + this.accessSeconds)
      .sign(this.#secret);
    return { accessToken, refreshToken: session.refreshToken };
  }

  #end(sid) {
    const session = this.#sessions.get(sid);
    if (!session) return;
    this.#byRefresh.delete(session.refreshToken);
    this.#sessions.delete(sid);
  }
}
