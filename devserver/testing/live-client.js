// Shared by the tests: a live client (socket.io-client over WebSocket, as the
// desktop program connects) that records every event the server sends.

import { io } from 'socket.io-client';

const WAIT_MS = 5000;

/**
 * Connects to the server at `url`; `lang` becomes the handshake's Accept-Language.
 * Gives { socket, seen, waitFor, waitForAny, authenticate, send, close }.
 */
export async function liveClient(url, { lang } = {}) {
  const socket = io(url, {
    transports: ['websocket'],
    reconnection: false,
    ...(lang && { extraHeaders: { 'accept-language': lang } }),
  });
  const seen = [];
  const taken = new Set();
  const waiters = new Set();
  const look = () => {
    for (const waiter of waiters) {
      const found = seen.find((entry) => !taken.has(entry) && waiter.events.includes(entry.event) && waiter.match(entry.payload));
      if (found) {
        taken.add(found);
        waiters.delete(waiter);
        clearTimeout(waiter.timer);
        waiter.resolve(found);
      }
    }
  };
  const note = (event, payload) => {
    seen.push({ event, payload });
    look();
  };
  socket.onAny(note);
  socket.on('disconnect', (reason) => note('disconnect', reason));

  await new Promise((resolve, reject) => {
    socket.once('connect', resolve);
    socket.once('connect_error', reject);
  });

  /**
   * The next event (not given out before) named in `events` whose payload `match` accepts:
   * { event, payload }.
   */
  function waitForAny(events, match = () => true, ms = WAIT_MS) {
    return new Promise((resolve, reject) => {
      const waiter = { events, match, resolve };
      waiter.timer = setTimeout(() => {
        waiters.delete(waiter);
        reject(new Error(`no ${events.join(' or ')} within ${ms} ms; seen: ${seen.map((e) => e.event).join(', ')}`));
      }, ms);
      waiters.add(waiter);
      look();
    });
  }

  /** The payload of the next event `event` (not given out before) that `match` accepts. */
  const waitFor = async (event, match, ms) => (await waitForAny([event], match, ms)).payload;

  /** Sends dashboard_auth; gives the name of the answer, "authenticated" or "auth_error". */
  async function authenticate(token) {
    const answer = waitForAny(['authenticated', 'auth_error']);
    socket.emit('dashboard_auth', { token });
    return (await answer).event;
  }

  /** Emits send_sms; gives the acknowledgement, or rejects when none comes within `ms`. */
  function send(request, ms = WAIT_MS) {
    return socket.timeout(ms).emitWithAck('send_sms', request);
  }

  return { socket, seen, waitFor, waitForAny, authenticate, send, close: () => socket.disconnect() };
}
