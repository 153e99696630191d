// The local service server: REST under "/_api", the live connection under
// "/socket.io", test controls under "/_test", on one http.Server bound to
// 127.0.0.1.

import { createServer } from 'node:http';
import { setTimeout as sleep } from 'node:timers/promises';
import express from 'express';
import cors from 'cors';
import { apiRouter, signInThrottle, DEFAULT_SIGN_IN_LIMITS } from './api.js';
import { controlRouter } from './control-api.js';
import { Controls } from './controls.js';
import { startDemo } from './demo.js';
import { errorBody, reasonPhrase, sendError } from './errors.js';
import { feedRouter } from './feed.js';
import { t } from './i18n.js';
import { attachLive } from './live.js';
import { Phones } from './phones.js';
import { buildSeed } from './seed.js';
import { TokenService } from './tokens.js';

export const HOST = '127.0.0.1';

/** Counts and logs every REST request; the log holds no header values besides the language. */
function observe(controls) {
  return (req, res, next) => {
    if (req.method === 'OPTIONS') return next();
    const path = req.baseUrl + req.path;
    controls.count(path);
    res.on('close', () => {
      controls.record({
        method: req.method,
        path: req.originalUrl,
        status: res.writableFinished ? res.statusCode : 0,
        acceptLanguage: req.get('accept-language') ?? null,
        hasAuth: req.get('authorization') !== undefined,
        hasBody: Number(req.get('content-length') ?? 0) > 0 || req.get('transfer-encoding') !== undefined,
        userAgent: req.get('user-agent') ?? null,
        // When the answer went out (ms since the epoch), for benchmarks that time what follows.
        answeredAt: Date.now(),
      });
    });
    next();
  };
}

/** Holds a request back by the delay set for its path. */
function delay(controls) {
  return async (req, res, next) => {
    const ms = controls.delayFor(req.baseUrl + req.path);
    if (ms > 0) await sleep(ms);
    next();
  };
}

/** Answers with an injected failure when one is due for this request. */
function injectFailures(controls) {
  return (req, res, next) => {
    const rule = req.method === 'OPTIONS' ? null : controls.takeFailure(req.method, req.baseUrl + req.path);
    if (!rule) return next();
    res.status(rule.status);
    if (rule.text !== undefined) return res.type('text/plain').send(rule.text);
    if (rule.body === null) return res.end();
    if (rule.body !== undefined) return res.json(rule.body);
    const message = rule.status >= 500 ? t(req, 'serverError') : reasonPhrase(rule.status);
    res.json(errorBody(rule.status, message));
  };
}

/**
 * Starts the server on 127.0.0.1.
 *
 * Options: port (0 picks a free one), accessSeconds and refreshSeconds (token
 * lifetimes), signInLimits ({ perEmail, perClient, windowMs }), deliveryDelayMs
 * (between the delivery steps of a sent text), demo (texts arrive by themselves),
 * feedFolder (serves an update feed from that folder under "/downloads/desktop", see feed.js).
 * Gives { url, apiBase, port, server, context, close }; `server` is the
 * http.Server, for anything that needs to share it.
 */
export async function startServer({
  port = 0, accessSeconds, refreshSeconds, signInLimits, deliveryDelayMs, demo = false, feedFolder,
} = {}) {
  const startedAt = Date.now();
  const context = {
    data: buildSeed(startedAt),
    tokens: new TokenService({ accessSeconds, refreshSeconds }),
    controls: new Controls(),
    signInThrottle: signInThrottle({ ...DEFAULT_SIGN_IN_LIMITS, ...signInLimits }),
  };
  context.phones = new Phones(context, { deliveryDelayMs });
  // Back to the starting state, except that signed-in sessions and live connections stay.
  context.reset = async () => {
    context.controls.reset();
    context.phones.reset();
    context.tokens.resetLifetimes();
    await context.signInThrottle.reset();
    Object.assign(context.data, buildSeed(startedAt));
  };

  const app = express();
  app.disable('x-powered-by');
  app.set('etag', false);
  // Pages may call the REST interface from any origin; the test controls stay out of their reach.
  app.use('/_api', cors({
    origin: '*',
    methods: ['GET', 'POST', 'PUT', 'PATCH', 'DELETE'],
    allowedHeaders: ['Authorization', 'Content-Type', 'Accept-Language'],
    maxAge: 600,
  }));

  const api = express.Router();
  api.use(observe(context.controls), delay(context.controls), injectFailures(context.controls));
  api.use(express.json());
  api.use(apiRouter(context));
  app.use('/_api', api);

  app.use('/_test', express.json(), controlRouter(context));
  if (feedFolder) app.use('/downloads', feedRouter(feedFolder));

  app.use((req, res) => sendError(res, 404, t(req, 'notFound'), 'NOT_FOUND'));
  // Express needs all four parameters to treat this as the error handler.
  app.use((err, req, res, next) => {
    if (err.type === 'entity.parse.failed') return sendError(res, 400, [t(req, 'badJson')]);
    if (err.status >= 400 && err.status < 500) return sendError(res, err.status, reasonPhrase(err.status));
    console.error('devserver: request failed:', err);
    sendError(res, 500, t(req, 'serverError'));
  });

  const server = createServer(app);
  context.live = attachLive(server, context);
  context.phones.connect(context.live);
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, HOST, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const stopDemo = demo ? startDemo(context) : () => {};
  const actualPort = server.address().port;
  const url = `http://${HOST}:${actualPort}`;

  return {
    url,
    apiBase: `${url}/_api`,
    port: actualPort,
    server,
    context,
    close: async () => {
      stopDemo();
      context.phones.reset();
      context.signInThrottle.shutdown();
      // Closing the live side closes the http.Server too.
      const closed = context.live.close();
      server.closeAllConnections();
      await closed;
    },
  };
}
