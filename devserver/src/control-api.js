// The control interface for tests, under "/_test". It answers loopback
// clients only. See README.md for the list.

import express from 'express';
import { sendError } from './errors.js';
import { compareNewestFirst, messageId } from './seed.js';

const LOOPBACK = new Set(['127.0.0.1', '::1', '::ffff:127.0.0.1']);

const INVALID = Symbol('invalid');

/** A check for a whole number in [min, max]; absent gives the fallback. */
function wholeOr(fallback, min = 0, max = Number.MAX_SAFE_INTEGER) {
  return (v) => (v === undefined ? fallback : Number.isInteger(v) && v >= min && v <= max ? v : INVALID);
}

/** A check for a text; absent gives the fallback. */
function textOr(fallback) {
  return (v) => (v === undefined ? fallback : typeof v === 'string' ? v : INVALID);
}

/** Reads the body's fields through their checks; answers 400 and gives null when one fails. */
function read(req, res, checks) {
  const body = req.body ?? {};
  const out = {};
  for (const [name, check] of Object.entries(checks)) {
    const value = check(body[name]);
    if (value === INVALID) {
      sendError(res, 400, [`${name} is not valid`]);
      return null;
    }
    out[name] = value;
  }
  return out;
}

export function controlRouter(ctx) {
  const router = express.Router();
  const { controls, tokens } = ctx;

  router.use((req, res, next) => {
    if (!LOOPBACK.has(req.socket.remoteAddress)) return sendError(res, 403, 'Loopback clients only.');
    // Browsers name the page's origin on every cross-origin call, also on the "simple" ones that
    // need no preflight; test tools send none. A web page open on this machine gets no say.
    if (req.get('origin') !== undefined) return sendError(res, 403, 'Not for web pages.');
    next();
  });

  router.get('/counts', (req, res) => res.json({ counts: controls.counts }));

  router.get('/requests', (req, res) => res.json({ requests: controls.requests }));

  router.post('/reset', async (req, res) => {
    await ctx.reset();
    res.status(204).end();
  });

  router.post('/fail', (req, res) => {
    const rule = read(req, res, {
      prefix: textOr('/_api'),
      method: textOr(undefined),
      status: wholeOr(500, 200, 599),
      count: wholeOr(1, 1),
      text: textOr(undefined),
    });
    if (!rule) return;
    controls.addFailure({ ...rule, method: rule.method?.toUpperCase(), body: req.body?.body, remaining: rule.count });
    res.status(204).end();
  });

  router.post('/fail-refresh', (req, res) => {
    const rule = read(req, res, {
      status: wholeOr(500, 200, 599),
      count: wholeOr(1, 1),
    });
    if (!rule) return;
    controls.addFailure({
      ...rule, prefix: '/_api/auth/refresh', method: 'POST', body: req.body?.body, remaining: rule.count,
    });
    res.status(204).end();
  });

  router.post('/reject-auth', (req, res) => {
    const rule = read(req, res, {
      prefix: textOr('/_api'),
      count: wholeOr(1, 1),
    });
    if (!rule) return;
    controls.addAuthRejection({ prefix: rule.prefix, remaining: rule.count });
    res.status(204).end();
  });

  router.post('/delay', (req, res) => {
    const rule = read(req, res, {
      prefix: textOr(''),
      ms: wholeOr(INVALID, 0, 600_000),
    });
    if (!rule) return;
    controls.setDelay(rule.prefix, rule.ms);
    res.status(204).end();
  });

  router.post('/token-lifetimes', (req, res) => {
    const lifetimes = read(req, res, {
      accessSeconds: wholeOr(tokens.accessSeconds, -86_400),
      refreshSeconds: wholeOr(tokens.refreshSeconds, -86_400),
    });
    if (!lifetimes) return;
    tokens.accessSeconds = lifetimes.accessSeconds;
    tokens.refreshSeconds = lifetimes.refreshSeconds;
    res.json(lifetimes);
  });

  router.post('/revoke-tokens', (req, res) => {
    tokens.revokeAll();
    res.status(204).end();
  });

  router.post('/messages', (req, res) => {
    const body = req.body ?? {};
    const user = ctx.data.users.find((u) => u.email === (body.email ?? ctx.data.users[0].email));
    const phone = user && (ctx.data.phones.get(user.id) ?? []).find((p) => p.id === (body.deviceId ?? 'ph-pixel'));
    if (!user || !phone || typeof body.phoneNumber !== 'string' || !body.phoneNumber) {
      return sendError(res, 400, ['email, deviceId or phoneNumber is not valid']);
    }
    const type = body.type === 'outgoing' ? 'outgoing' : 'incoming';
    const createdAt = body.createdAt ?? new Date().toISOString();
    const record = {
      id: messageId(ctx.data.nextMessageNumber++),
      type,
      status: body.status ?? (type === 'incoming' ? 'received' : 'sent'),
      phoneNumber: body.phoneNumber,
      message: body.message ?? '',
      isE2EEncrypted: body.isE2EEncrypted === true,
      deviceId: phone.id,
      deviceName: phone.name,
      createdAt,
    };
    if (type === 'incoming') record.receivedAt = body.receivedAt ?? createdAt;
    if (body.subscriptionId !== undefined) record.subscriptionId = body.subscriptionId;
    if (body.errorMessage !== undefined) record.errorMessage = body.errorMessage;
    const texts = ctx.data.messages.get(user.id);
    texts.push(record);
    texts.sort(compareNewestFirst);
    res.status(201).json(record);
  });

  return router;
}
