import type { LiveSocket } from "./socket";
import type { LiveHandlers } from "./types";

type Listener = (...args: unknown[]) => void;

/** A stand-in for the Socket.IO socket: the test plays the server's part. */
export class FakeSocket implements LiveSocket {
  connected = false;
  active = true;
  readonly emitted: [string, unknown][] = [];
  readonly acks: ((answer: unknown) => void)[] = [];
  connects = 0;
  drops = 0;
  private readonly listeners = new Map<string, Set<Listener>>();

  on(event: string, listener: Listener) {
    const set = this.listeners.get(event) ?? new Set();
    set.add(listener);
    this.listeners.set(event, set);
  }
  off(event: string, listener: Listener) {
    this.listeners.get(event)?.delete(listener);
  }
  emit(event: string, payload: unknown) {
    this.emitted.push([event, payload]);
  }
  emitWithAck(event: string, payload: unknown, _timeoutMs: number, onAnswer: (answer: unknown) => void) {
    this.emitted.push([event, payload]);
    this.acks.push(onAnswer);
  }
  connect() {
    this.connects += 1;
  }
  drop() {
    this.drops += 1;
  }
  close() {
    this.listeners.clear();
    this.active = false;
    this.connected = false;
  }

  /** The server sends `event`. */
  fire(event: string, ...args: unknown[]) {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(...args);
  }
  listenerCount(event: string) {
    return this.listeners.get(event)?.size ?? 0;
  }
  /** The namespace connection succeeds. */
  open() {
    this.connected = true;
    this.fire("connect");
  }
  /** The transport goes away; `final` for a server-ordered disconnect. */
  lose(final = false) {
    this.connected = false;
    if (final) this.active = false;
    this.fire("disconnect", final ? "io server disconnect" : "transport close");
  }
}

/** Handlers that record every call. */
export function recordingHandlers() {
  return {
    onState: vi.fn<LiveHandlers["onState"]>(),
    onPhoneStatus: vi.fn<LiveHandlers["onPhoneStatus"]>(),
    onPhonesChanged: vi.fn<LiveHandlers["onPhonesChanged"]>(),
    onMessagesChanged: vi.fn<LiveHandlers["onMessagesChanged"]>(),
    onIncoming: vi.fn<LiveHandlers["onIncoming"]>(),
    onSignedOut: vi.fn<LiveHandlers["onSignedOut"]>(),
  };
}
