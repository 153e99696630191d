import { io } from "socket.io-client";

type Listener = (...args: unknown[]) => void;

/** The part of a Socket.IO client socket that the live client uses. */
export interface LiveSocket {
  /** The namespace is connected. */
  readonly connected: boolean;
  /** False once the server refused the namespace or ordered a disconnect (or we closed it). */
  readonly active: boolean;
  on(event: string, listener: Listener): void;
  off(event: string, listener: Listener): void;
  emit(event: string, payload: unknown): void;
  /** Emits with an acknowledgement; `onAnswer` gets the answer, or nothing after `timeoutMs`. */
  emitWithAck(event: string, payload: unknown, timeoutMs: number, onAnswer: (answer: unknown) => void): void;
  /** Starts one connection attempt. */
  connect(): void;
  /** Cuts the transport as a lost network would; the socket stays active. */
  drop(): void;
  /** Removes every listener and disconnects for good. */
  close(): void;
}

/** How long an attempt may take to open before it counts as failed. */
export const OPEN_TIMEOUT_MS = 20_000;

/**
 * A Socket.IO client for `url` (its path is the namespace) over WebSocket only, without the
 * library's own reconnection: the live client schedules attempts itself. Nothing is sent
 * until `connect`.
 */
export function openSocket(url: string): LiveSocket {
  const socket = io(url, {
    forceNew: true,
    autoConnect: false,
    reconnection: false,
    transports: ["websocket"],
    upgrade: false,
    timeout: OPEN_TIMEOUT_MS,
  });
  return {
    get connected() {
      return socket.connected;
    },
    get active() {
      return socket.active;
    },
    on: (event, listener) => void socket.on(event, listener),
    off: (event, listener) => void socket.off(event, listener),
    emit: (event, payload) => void socket.emit(event, payload),
    emitWithAck(event, payload, timeoutMs, onAnswer) {
      socket.timeout(timeoutMs).emit(event, payload, (error: unknown, answer: unknown) => {
        if (!error) onAnswer(answer);
      });
    },
    connect: () => void socket.connect(),
    drop: () => void socket.io.engine?.close(),
    close() {
      socket.off();
      socket.disconnect();
    },
  };
}
