import { useSyncExternalStore } from "react";
import { readStored, writeStored } from "../storage/localStorage";
import { isRecord } from "../lib/isRecord";

/** Which conversations the user has seen, kept in local storage. */
export type ReadState = {
  /** When this UI started keeping read state: anything older counts as read. */
  readonly since: string;
  /** Number → when that conversation was last seen. */
  readonly seen: Readonly<Record<string, string>>;
};

export const READ_STATE_KEY = "kestrelin-read";

function storedState(): ReadState | null {
  const raw = readStored(READ_STATE_KEY);
  if (raw === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!isRecord(parsed) || typeof parsed.since !== "string" || parsed.since === "") return null;
  // No prototype, so a number such as "__proto__" is an ordinary entry.
  const seen: Record<string, string> = Object.create(null) as Record<string, string>;
  if (isRecord(parsed.seen)) {
    for (const [number, time] of Object.entries(parsed.seen)) {
      if (typeof time === "string") seen[number] = time;
    }
  }
  return { since: parsed.since, seen };
}

/** The read state held in memory, backed by local storage; a failed write keeps it in memory. */
export function createReadStore(now: () => Date = () => new Date()) {
  let state: ReadState = storedState() ?? { since: now().toISOString(), seen: {} };
  const listeners = new Set<() => void>();
  return {
    get: (): ReadState => state,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    /** Marks `number` as seen at `time`; an earlier or equal time changes nothing. */
    markSeen(number: string, time: string = now().toISOString()): void {
      const mark = Object.hasOwn(state.seen, number) ? state.seen[number] : undefined;
      if ((mark ?? "") >= time) return;
      state = { since: state.since, seen: { ...state.seen, [number]: time } };
      writeStored(READ_STATE_KEY, JSON.stringify(state));
      for (const listener of listeners) listener();
    },
  };
}

/** True when an incoming text came after the number was last seen (or after `since`). */
export function isUnread(state: ReadState, number: string, lastIncomingAt?: string): boolean {
  if (!lastIncomingAt) return false;
  const mark = Object.hasOwn(state.seen, number) ? state.seen[number] : undefined;
  return lastIncomingAt > (mark ?? state.since);
}

const store = createReadStore();

export const markSeen = store.markSeen;

/** The current read state; re-renders on every change. */
export function useReadState(): ReadState {
  return useSyncExternalStore(store.subscribe, store.get);
}
