// The live connection: a Socket.IO server on the same http.Server, Engine.IO
// path "/socket.io", main namespace. A client authenticates with
// `dashboard_auth` {token} (an access token of the REST interface) and is then
// told about its account's phones and texts; it sends texts with `send_sms`.

import { Server } from 'socket.io';
import { languageOf, text } from './i18n.js';

const room = (userId) => `account:${userId}`;

/** Refusal codes of dashboard_auth by token check result. */
const AUTH_CODES = { missing: 'TOKEN_MISSING', expired: 'TOKEN_EXPIRED', invalid: 'TOKEN_INVALID' };
const AUTH_TEXTS = { missing: 'tokenMissing', expired: 'tokenExpired', invalid: 'tokenInvalid' };

/**
 * Attaches the live connection to `httpServer`. Gives
 * { toAccount(userId, event, payload), disconnectAll(), sockets(), close() }.
 */
export function attachLive(httpServer, ctx) {
  const { controls, tokens, phones } = ctx;
  const io = new Server(httpServer, {
    path: '/socket.io',
    serveClient: false,
    // Like the REST interface, the live connection serves pages of any origin.
    cors: { origin: '*' },
  });

  // A refused namespace connection reaches the client as a CONNECT_ERROR packet.
  io.use((socket, next) => {
    if (!controls.takeConnectRefusal()) return next();
    controls.logLive({ event: 'connect_refused' });
    next(new Error('This connection is refused.'));
  });

  io.on('connection', (socket) => {
    const language = languageOf(socket.request);
    socket.data.userId = null;
    controls.logLive({ event: 'connect', socket: socket.id });
    // Events of one client are handled one after the other, in the order they came.
    let queue = Promise.resolve();
    const inOrder = (handler) => (...args) => {
      queue = queue.then(() => handler(...args)).catch((err) => console.error('devserver: live event failed:', err));
    };

    socket.on('dashboard_auth', inOrder(async (payload) => {
      const token = payload?.token;
      const hasToken = typeof token === 'string' && token !== '';
      if (socket.data.userId) socket.leave(room(socket.data.userId));
      socket.data.userId = null;
      let problem = null;
      let userId = null;
      if (controls.takeAuthRefusal()) problem = 'invalid';
      else if (!hasToken) problem = 'missing';
      else ({ error: problem = null, userId = null } = await tokens.verifyAccess(token));
      controls.logLive({ event: 'dashboard_auth', socket: socket.id, hasToken, outcome: problem ? 'auth_error' : 'authenticated' });
      if (problem) {
        socket.emit('auth_error', { message: text(language, AUTH_TEXTS[problem]), code: AUTH_CODES[problem] });
        return;
      }
      socket.data.userId = userId;
      socket.join(room(userId));
      socket.emit('authenticated', { userId });
    }));

    socket.on('send_sms', inOrder((...args) => {
      // The acknowledgement callback comes last; a request without a payload has only it.
      const reply = typeof args.at(-1) === 'function' ? args.pop() : () => {};
      const [payload] = args;
      const entry = { event: 'send_sms', socket: socket.id, authenticated: socket.data.userId !== null, payload };
      if (controls.takeSilence()) return controls.logLive({ ...entry, outcome: 'silenced' });
      if (!socket.data.userId) {
        controls.logLive({ ...entry, outcome: 'unauthenticated' });
        return reply({ success: false, message: text(language, 'tokenMissing'), code: 'NOT_AUTHENTICATED' });
      }
      const failure = controls.takeSendFailure();
      if (failure) {
        controls.logLive({ ...entry, outcome: `failed-as-${failure.as}` });
        const answer = failure.unlinked
          ? { success: false, message: { code: 'DASHBOARD_UNLINKED' } }
          : { success: false, ...(failure.message !== undefined && { message: failure.message }) };
        if (failure.as === 'ack') return reply(answer);
        return socket.emit(failure.as, answer);
      }
      const { ack: answer, queued, outcome } = phones.send(socket.data.userId, payload, language);
      controls.logLive({ ...entry, outcome });
      reply(answer);
      if (queued) socket.emit('sms_queued', queued);
    }));

    socket.on('disconnect', (reason) => controls.logLive({ event: 'disconnect', socket: socket.id, reason }));
  });

  return {
    toAccount(userId, event, payload) {
      io.to(room(userId)).emit(event, payload);
    },
    /** Ends every live connection from the server's side; gives how many there were. */
    disconnectAll() {
      const count = io.of('/').sockets.size;
      io.disconnectSockets(true);
      return count;
    },
    /** { connected, authenticated }: the live connections open now. */
    sockets() {
      const all = [...io.of('/').sockets.values()];
      return { connected: all.length, authenticated: all.filter((s) => s.data.userId).length };
    },
    close: () => io.close(),
  };
}
