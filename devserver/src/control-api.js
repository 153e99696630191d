// The control interface for tests, under "/_test". It answers loopback
// clients only. See README.md for the list.

import express from 'express';
import { sendError } from './errors.js';
import { Refusal } from './phones.js';
import { addBulkConversations, addThread, compareNewestFirst, messageId } from './seed.js';

const LOOPBACK = new Set(['127.0.0.1', '::1', '::ffff:127.0.0.1']);
const LOOPBACK_HOST = '127.0.0.1';
const SEND_FAILURE_KINDS = new Set(['ack', 'error', 'exception']);

const INVALID = Symbol('invalid');

/** A check for a whole number in [min, max]; absent gives the fallback. */
function wholeOr(fallback, min = 0, max = Number.MAX_SAFE_INTEGER) {
  return (v) => (v === undefined ? fallback : Number.isInteger(v) && v >= min && v <= max ? v : INVALID);
}

/** A check for a text; absent gives the fallback. */
function textOr(fallback) {
  return (v) => (v === undefined ? fallback : typeof v === 'string' ? v : INVALID);
}

/** A check for a boolean; absent gives the fallback. */
function flagOr(fallback) {
  return (v) => (v === undefined ? fallback : typeof v === 'boolean' ? v : INVALID);
}

/** Runs `work`; a Refusal it throws becomes an error answer with the refusal's status. */
async function attempt(res, work) {
  try {
    await work();
  } catch (err) {
    if (!(err instanceof Refusal)) throw err;
    sendError(res, err.status, err.status === 400 ? [err.message] : err.message);
  }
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
  const { controls, tokens, phones } = ctx;

  router.use((req, res, next) => {
    if (!LOOPBACK.has(req.socket.remoteAddress)) return sendError(res, 403, 'Loopback clients only.');
    // Browsers name the page's origin on every cross-origin call, also on the "simple" ones that
    // need no preflight; test tools send none. A web page open on this machine gets no say.
    if (req.get('origin') !== undefined) return sendError(res, 403, 'Not for web pages.');
    // A page whose host name was made to point at 127.0.0.1 (DNS rebinding) is same-origin with
    // itself and sends no Origin, but its requests still name that host.
    if (req.get('host') !== `${LOOPBACK_HOST}:${req.socket.localPort}`) {
      return sendError(res, 403, 'Only for the address 127.0.0.1 with this port.');
    }
    next();
  });

  router.get('/counts', (req, res) => res.json({ counts: controls.counts }));

  router.get('/requests', (req, res) => res.json({ requests: controls.requests }));

  router.get('/live-events', (req, res) => res.json({
    events: controls.liveLog,
    counts: controls.liveCounts,
    sockets: ctx.live.sockets(),
  }));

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

  // The live side.

  router.post('/inject-text', (req, res) => attempt(res, () => {
    const { email, ...fields } = req.body ?? {};
    res.status(201).json(phones.receive(phones.accountId(email), fields));
  }));

  router.post('/inject-texts', (req, res) => attempt(res, () => {
    const { email, texts } = req.body ?? {};
    res.status(201).json({ texts: phones.receiveMany(phones.accountId(email), texts) });
  }));

  router.post('/phone-online', (req, res) => attempt(res, () => {
    const body = req.body ?? {};
    const args = read(req, res, { id: textOr(INVALID), online: flagOr(INVALID) });
    if (!args) return;
    const { lastSeenAt } = body;
    if (lastSeenAt !== undefined && lastSeenAt !== null && (typeof lastSeenAt !== 'string' || Number.isNaN(Date.parse(lastSeenAt)))) {
      return sendError(res, 400, ['lastSeenAt is not valid']);
    }
    res.json(phones.setOnline(args.id, args.online, lastSeenAt));
  }));

  router.post('/dashboard-access', (req, res) => attempt(res, () => {
    const args = read(req, res, { id: textOr(INVALID), on: flagOr(INVALID) });
    if (args) res.json(phones.setDashboardAccess(args.id, args.on));
  }));

  router.post('/add-phone', (req, res) => attempt(res, async () => {
    const { email, ...fields } = req.body ?? {};
    res.status(201).json(await phones.addPhone(phones.accountId(email), fields));
  }));

  router.post('/refuse-connect', (req, res) => {
    const args = read(req, res, { count: wholeOr(1, 1) });
    if (!args) return;
    controls.connectRefusals += args.count;
    res.status(204).end();
  });

  router.post('/refuse-auth', (req, res) => {
    const args = read(req, res, { count: wholeOr(1, 1) });
    if (!args) return;
    controls.authRefusals += args.count;
    res.status(204).end();
  });

  router.post('/disconnect-clients', (req, res) => {
    res.json({ disconnected: ctx.live.disconnectAll() });
  });

  router.post('/silence-send', (req, res) => {
    controls.silentSends += 1;
    res.status(204).end();
  });

  router.post('/fail-send', (req, res) => {
    const args = read(req, res, {
      as: (v) => (v === undefined ? 'ack' : SEND_FAILURE_KINDS.has(v) ? v : INVALID),
      unlinked: flagOr(false),
    });
    if (!args) return;
    controls.sendFailures.push({ ...args, message: req.body?.message });
    res.status(204).end();
  });

  router.post('/fail-delivery', (req, res) => {
    const args = read(req, res, { errorMessage: textOr('The carrier refused the text.') });
    if (!args) return;
    controls.deliveryFailures.push(args.errorMessage);
    res.status(204).end();
  });

  router.post('/delivery-delay', (req, res) => {
    const args = read(req, res, { ms: wholeOr(INVALID, 0, 600_000) });
    if (!args) return;
    phones.deliveryDelayMs = args.ms;
    res.status(204).end();
  });

  router.post('/seed-conversations', (req, res) => attempt(res, () => {
    const args = read(req, res, { count: wholeOr(INVALID, 1, 20_000), perConversation: wholeOr(2, 1, 50), email: textOr(undefined) });
    if (!args) return;
    const userId = phones.accountId(args.email);
    if (ctx.data.phones.get(userId).length === 0) return sendError(res, 400, ['the account has no phone']);
    const texts = addBulkConversations(ctx.data, userId, { count: args.count, perConversation: args.perConversation });
    res.status(201).json({ conversations: args.count, texts, total: ctx.data.messages.get(userId).length });
  }));

  router.post('/seed-thread', (req, res) => attempt(res, () => {
    const args = read(req, res, { phoneNumber: textOr(INVALID), count: wholeOr(INVALID, 1, 20_000), email: textOr(undefined) });
    if (!args) return;
    if (args.phoneNumber.trim() === '') return sendError(res, 400, ['phoneNumber is not valid']);
    const userId = phones.accountId(args.email);
    if (ctx.data.phones.get(userId).length === 0) return sendError(res, 400, ['the account has no phone']);
    const texts = addThread(ctx.data, userId, args);
    res.status(201).json({ texts, total: ctx.data.messages.get(userId).length });
  }));

  router.post('/report-status', (req, res) => attempt(res, () => {
    const args = read(req, res, { phoneNumber: textOr(undefined), status: textOr('delivered'), email: textOr(undefined) });
    if (!args) return;
    const record = phones.reportStatus(phones.accountId(args.email), args);
    if (!record) return sendError(res, 404, 'No outgoing text to report on.');
    res.json(record);
  }));

  return router;
}
