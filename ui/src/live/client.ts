import { toApiError } from "../session/apiError";
import { toIncomingText } from "./incomingText";
import { reconnectDelay } from "./reconnectDelay";
import { isRecord } from "../lib/isRecord";
import { ConnectionClosed, SendError, failureOf, isUnlinkedError } from "./sendError";
import { openSocket, type LiveSocket } from "./socket";
import type { LiveHandlers, SendRequest, SendResult, TokenSource } from "./types";

/** How long a send waits for the server's answer. */
export const SEND_TIMEOUT_MS = 15_000;

export type LiveClient = {
  send(request: SendRequest): Promise<SendResult>;
  /** Removes every subscription, then disconnects; no handler is called after it. */
  close(): void;
};

/** What the client is built from, replaceable in tests. */
export type LiveClientParts = {
  open?: (url: string) => LiveSocket;
  random?: () => number;
  /** Where the web view reports the network as gone. */
  network?: Pick<EventTarget, "addEventListener" | "removeEventListener">;
};

/**
 * The live connection to the service's server: authenticates after every connect, turns the
 * server's events into calls of `handlers`, reconnects by itself and sends texts.
 */
export function createLiveClient(
  url: string,
  token: TokenSource,
  handlers: LiveHandlers,
  parts: LiveClientParts = {},
): LiveClient {
  const socket = (parts.open ?? openSocket)(url);
  const random = parts.random ?? Math.random;
  const network = parts.network ?? window;

  let closed = false;
  let authenticated = false;
  // auth_error answers since the last `authenticated`; only the first gets a retry.
  let authFailures = 0;
  // Reconnection attempts since the last successful connection or the last drop.
  let attempt = 0;
  let reconnectTimer: ReturnType<typeof setTimeout> | undefined;
  // Bumped on every connect and disconnect, so a token that arrives late is not sent on a
  // later connection than the one that asked for it.
  let generation = 0;

  function scheduleReconnect() {
    if (closed || reconnectTimer !== undefined || !socket.active) return;
    const delay = reconnectDelay(attempt, random());
    attempt += 1;
    reconnectTimer = setTimeout(() => {
      reconnectTimer = undefined;
      if (!closed && socket.active && !socket.connected) socket.connect();
    }, delay);
  }

  async function authenticate(force: boolean) {
    const asked = generation;
    let accessToken: string;
    try {
      accessToken = await token(force);
    } catch (failure) {
      if (closed || asked !== generation) return;
      if (toApiError(failure).signedOut) handlers.onSignedOut();
      else handlers.onState("offline");
      return;
    }
    if (closed || asked !== generation || !socket.connected) return;
    socket.emit("dashboard_auth", { token: accessToken });
  }

  const listeners: Record<string, (...args: unknown[]) => void> = {
    connect() {
      generation += 1;
      attempt = 0;
      authenticated = false;
      handlers.onState("connecting");
      void authenticate(false);
    },
    authenticated() {
      authenticated = true;
      authFailures = 0;
      handlers.onState("online");
      handlers.onPhonesChanged();
      handlers.onMessagesChanged();
    },
    auth_error() {
      authenticated = false;
      authFailures += 1;
      if (authFailures <= 1) void authenticate(true);
      else handlers.onState("offline");
    },
    disconnect() {
      generation += 1;
      authenticated = false;
      attempt = 0;
      handlers.onState("offline");
      // After a server-ordered disconnect the socket is no longer active: no reconnection.
      scheduleReconnect();
    },
    connect_error() {
      handlers.onState("offline");
      // A refused namespace leaves the socket inactive; a failed attempt does not.
      scheduleReconnect();
    },
    device_status(payload) {
      if (isRecord(payload)) handlers.onPhoneStatus(payload);
    },
    device_added() {
      handlers.onPhonesChanged();
    },
    dashboard_access_changed() {
      handlers.onPhonesChanged();
    },
    new_message(payload) {
      handlers.onMessagesChanged();
      const incoming = toIncomingText(payload);
      if (incoming) handlers.onIncoming(incoming);
    },
    message_status(payload) {
      handlers.onMessagesChanged();
      if (isRecord(payload) && payload.status === "sent") handlers.onPhonesChanged();
    },
  };

  function dropOnNetworkLoss() {
    if (socket.connected) socket.drop();
  }

  for (const [event, listener] of Object.entries(listeners)) socket.on(event, listener);
  network.addEventListener("offline", dropOnNetworkLoss);
  handlers.onState("connecting");
  socket.connect();

  // Sends go out one at a time: `sms_queued` and `error` name no request, so only one send may
  // be waiting for them. A send waits here until the one before it has settled.
  let turn: Promise<unknown> = Promise.resolve();
  let sendsUnsettled = 0;
  // Settles the send that is on the wire, when the client is closed under it.
  let cutOff: (() => void) | undefined;

  function send(request: SendRequest): Promise<SendResult> {
    if (closed) return Promise.reject(new ConnectionClosed());
    if (!socket.connected || !authenticated) return Promise.reject(new SendError("not-connected"));
    // With none before it, a send goes out at once.
    const sent = sendsUnsettled === 0 ? transmit(request) : turn.then(() => transmit(request));
    sendsUnsettled += 1;
    turn = sent.catch(() => {}).finally(() => {
      sendsUnsettled -= 1;
    });
    return sent;
  }

  function transmit(request: SendRequest): Promise<SendResult> {
    if (closed) return Promise.reject(new ConnectionClosed());
    // The connection may have gone while this send waited for its turn.
    if (!socket.connected || !authenticated) return Promise.reject(new SendError("not-connected"));
    return new Promise<SendResult>((resolve, reject) => {
      let settled = false;
      const settle = (outcome: SendResult | Error) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        cutOff = undefined;
        socket.off("sms_queued", onQueued);
        socket.off("error", onError);
        socket.off("exception", onException);
        if (outcome instanceof Error) reject(outcome);
        else resolve(outcome);
      };
      const judge = (answer: Record<string, unknown>) => {
        if (isUnlinkedError(answer) || answer.success === false) settle(failureOf(answer));
        else settle({ outcome: answer.status === "pending" ? "queued" : "sent" });
      };
      // An acknowledgement that is no record says nothing; the timer gives "no-answer".
      const onAck = (answer: unknown) => {
        if (isRecord(answer)) judge(answer);
      };
      // `sms_queued` always settles: a payload that is no record counts as an empty one.
      const onQueued = (payload: unknown) => judge(isRecord(payload) ? payload : {});
      const onError = (payload: unknown) => {
        settle(isRecord(payload) ? failureOf(payload) : new SendError("failed"));
      };
      const onException = (payload: unknown) => {
        if (isUnlinkedError(payload)) settle(new SendError("unlinked", true));
      };
      socket.on("sms_queued", onQueued);
      socket.on("error", onError);
      socket.on("exception", onException);
      cutOff = () => settle(new ConnectionClosed());
      const timer = setTimeout(() => settle({ outcome: "no-answer" }), SEND_TIMEOUT_MS);
      socket.emitWithAck("send_sms", request, SEND_TIMEOUT_MS, onAck);
    });
  }

  function close() {
    if (closed) return;
    closed = true;
    clearTimeout(reconnectTimer);
    // A send still waiting is settled quietly now, not with "no-answer" after its time-out; the
    // ones behind it find the client closed when their turn comes.
    cutOff?.();
    network.removeEventListener("offline", dropOnNetworkLoss);
    socket.close();
  }

  return { send, close };
}
