// The REST interface under "/_api".

import express from 'express';
import { rateLimit, MemoryStore } from 'express-rate-limit';
import { t } from './i18n.js';
import { sendError, sendInvalid } from './errors.js';
import { phoneKeyPair } from './keys.js';

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const WHOLE_NUMBER = /^\d+$/;
const DEFAULT_PAGE_SIZE = 50;
const MAX_PAGE_SIZE = 200;

export const DEFAULT_SIGN_IN_LIMITS = { perEmail: 5, perClient: 20, windowMs: 60_000 };

/** The public form of an account. */
export function userRecord(user) {
  const { password, ...record } = user;
  return record;
}

/**
 * Sign-in throttles: only refused sign-ins (401) count, per e-mail address and
 * per client address. Gives { middleware, reset, shutdown }.
 */
export function signInThrottle(limits = DEFAULT_SIGN_IN_LIMITS) {
  const stores = [new MemoryStore(), new MemoryStore()];
  const common = {
    windowMs: limits.windowMs,
    skipSuccessfulRequests: true,
    requestWasSuccessful: (req, res) => res.statusCode !== 401,
    standardHeaders: 'draft-6',
    legacyHeaders: false,
    handler: (req, res) => sendError(res, 429, t(req, 'tooManyAttempts'), 'TOO_MANY_ATTEMPTS'),
  };
  const middleware = [
    rateLimit({
      ...common,
      store: stores[0],
      limit: limits.perEmail,
      keyGenerator: (req) => `email:${String(req.body?.email ?? '').trim().toLowerCase()}`,
    }),
    rateLimit({ ...common, store: stores[1], limit: limits.perClient }),
  ];
  return {
    middleware,
    reset: () => Promise.all(stores.map((store) => store.resetAll())),
    shutdown: () => stores.forEach((store) => store.shutdown()),
  };
}

/**
 * Answers 401 unless the request carries a valid bearer token; sets req.userId. With
 * `allowExpired`, a genuine token whose lifetime ran out still counts.
 */
function requireUser(ctx, { allowExpired = false } = {}) {
  return async (req, res, next) => {
    if (ctx.controls.takeAuthRejection(req.baseUrl + req.path)) {
      return sendError(res, 401, t(req, 'tokenInvalid'), 'TOKEN_INVALID');
    }
    const match = /^Bearer (\S+)$/.exec(req.get('authorization') ?? '');
    if (!match) return sendError(res, 401, t(req, 'tokenMissing'), 'TOKEN_MISSING');
    const result = await ctx.tokens.verifyAccess(match[1], { allowExpired });
    if (result.error === 'expired') return sendError(res, 401, t(req, 'tokenExpired'), 'TOKEN_EXPIRED');
    if (result.error) return sendError(res, 401, t(req, 'tokenInvalid'), 'TOKEN_INVALID');
    req.userId = result.userId;
    next();
  };
}

function isText(value) {
  return typeof value === 'string' && value.length > 0;
}

export function apiRouter(ctx) {
  const api = express.Router();
  const { data, tokens } = ctx;

  api.post('/auth/login', ...ctx.signInThrottle.middleware, async (req, res) => {
    const { email, password } = req.body ?? {};
    const problems = [];
    if (typeof email !== 'string' || email.trim() === '') problems.push(t(req, 'emailRequired'));
    else if (!EMAIL_PATTERN.test(email)) problems.push(t(req, 'emailInvalid'));
    if (!isText(password)) problems.push(t(req, 'passwordRequired'));
    if (problems.length) return sendInvalid(res, problems);

    const user = data.users.find((u) => u.email === email.toLowerCase());
    if (!user || user.password !== password) {
      return sendError(res, 401, t(req, 'wrongCredentials'), 'INVALID_CREDENTIALS');
    }
    const pair = await tokens.signIn(user.id);
    res.json({ ...pair, user: userRecord(user) });
  });

  api.post('/auth/refresh', async (req, res) => {
    const { refreshToken } = req.body ?? {};
    if (!isText(refreshToken)) return sendInvalid(res, [t(req, 'refreshTokenRequired')]);
    const pair = await tokens.refresh(refreshToken);
    if (!pair) return sendError(res, 401, t(req, 'refreshInvalid'), 'REFRESH_INVALID');
    res.json(pair);
  });

  // A client signs out with the access token it holds, without refreshing it first, so an
  // expired one of the same account still ends the session.
  api.post('/auth/logout', requireUser(ctx, { allowExpired: true }), (req, res) => {
    const { refreshToken } = req.body ?? {};
    if (!isText(refreshToken)) return sendInvalid(res, [t(req, 'refreshTokenRequired')]);
    if (tokens.ownerOfRefresh(refreshToken) === req.userId) tokens.revokeRefresh(refreshToken);
    res.status(204).end();
  });

  // Everything below needs a bearer token.
  api.use(requireUser(ctx));

  api.get('/auth/me', (req, res) => {
    res.json(userRecord(data.users.find((u) => u.id === req.userId)));
  });

  api.get('/devices', (req, res) => {
    res.json({ devices: data.phones.get(req.userId) ?? [] });
  });

  api.get('/devices/:id', async (req, res) => {
    const phone = (data.phones.get(req.userId) ?? []).find((p) => p.id === req.params.id);
    if (!phone) return sendError(res, 404, t(req, 'phoneNotFound'), 'PHONE_NOT_FOUND');
    const publicKey = phone.hasPublicKey ? (await phoneKeyPair(phone.id)).publicKey : null;
    res.json({ ...phone, publicKey });
  });

  api.get('/messages', (req, res) => {
    const { page = '1', limit = String(DEFAULT_PAGE_SIZE), phoneNumber } = req.query;
    const problems = [];
    if (!WHOLE_NUMBER.test(page) || Number(page) < 1) problems.push(t(req, 'pageInvalid'));
    if (!WHOLE_NUMBER.test(limit) || Number(limit) < 1 || Number(limit) > MAX_PAGE_SIZE) {
      problems.push(t(req, 'limitInvalid'));
    }
    if (problems.length) return sendInvalid(res, problems);

    const pageNumber = Number(page);
    const size = Number(limit);
    let texts = data.messages.get(req.userId) ?? [];
    if (typeof phoneNumber === 'string' && phoneNumber !== '') {
      texts = texts.filter((m) => m.phoneNumber === phoneNumber);
    }
    const start = (pageNumber - 1) * size;
    res.json({
      data: texts.slice(start, start + size),
      page: pageNumber,
      limit: size,
      total: texts.length,
      hasMore: start + size < texts.length,
    });
  });

  api.delete('/messages/:id', (req, res) => {
    const texts = data.messages.get(req.userId) ?? [];
    const index = texts.findIndex((m) => m.id === req.params.id);
    if (index < 0) return sendError(res, 404, t(req, 'messageNotFound'), 'MESSAGE_NOT_FOUND');
    texts.splice(index, 1);
    res.status(204).end();
  });

  return api;
}
