import { useQueryClient } from "@tanstack/react-query";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import { useSession } from "../session/SessionProvider";
import { applyPhoneStatus, refreshPhones } from "./phoneStatus";
import { SendError } from "./sendError";
import type {
  IncomingTextHandler,
  LiveConnection,
  LiveHandlers,
  LiveState,
  SendRequest,
  SendResult,
} from "./types";

/** How long text events are gathered before the texts are fetched again. */
export const MESSAGES_REFRESH_DELAY_MS = 150;

const MESSAGES_KEY = ["messages"] as const;

export type Live = {
  readonly state: LiveState;
  /** Sends a text over the open connection; fails with a SendError. */
  send(request: SendRequest): Promise<SendResult>;
  /** Records the number of the conversation on screen, or null. */
  setActiveThread(number: string | null): void;
  /**
   * How many sends wait for an earlier one to be answered: texts go out one at a time, so that
   * every answer of the server belongs to exactly one send.
   */
  readonly waitingSends: number;
};

const LiveContext = createContext<Live | null>(null);

export function useLive(): Live {
  const live = useContext(LiveContext);
  if (!live) throw new Error("useLive must be used inside LiveProvider");
  return live;
}

/**
 * Holds the live connection while the session is signed in and applies its events. Received texts
 * go to `onIncoming` as they arrive, with the conversation on screen at that moment.
 */
export function LiveProvider({
  children,
  onIncoming,
}: {
  children: ReactNode;
  onIncoming?: IncomingTextHandler;
}) {
  const { status, backend, signOut } = useSession();
  const queryClient = useQueryClient();
  const [state, setState] = useState<LiveState>("offline");
  const connection = useRef<LiveConnection | null>(null);
  const activeThread = useRef<string | null>(null);
  const currentSignOut = useRef(signOut);
  const currentOnIncoming = useRef(onIncoming);
  const [sendsUnsettled, setSendsUnsettled] = useState(0);

  useEffect(() => {
    currentSignOut.current = signOut;
    currentOnIncoming.current = onIncoming;
  }, [signOut, onIncoming]);

  useEffect(() => {
    if (status !== "signed-in" || !backend) return;
    let open = true;
    // Whatever the connection started for this session ends with it.
    const session = new AbortController();
    let refreshTimer: ReturnType<typeof setTimeout> | undefined;
    const handlers: LiveHandlers = {
      onState(next) {
        if (open) setState(next);
      },
      onPhonesChanged() {
        if (open) refreshPhones(queryClient);
      },
      onMessagesChanged() {
        if (!open) return;
        clearTimeout(refreshTimer);
        refreshTimer = setTimeout(() => {
          void queryClient.invalidateQueries({ queryKey: MESSAGES_KEY });
        }, MESSAGES_REFRESH_DELAY_MS);
      },
      onPhoneStatus(payload) {
        if (open) applyPhoneStatus(queryClient, payload);
      },
      onIncoming(text) {
        if (!open) return;
        try {
          const handled = currentOnIncoming.current?.(text, {
            activeThread: activeThread.current,
            signal: session.signal,
          });
          void Promise.resolve(handled).catch(() => {});
        } catch {
          // A missed notice never disturbs the live connection.
        }
      },
      onSignedOut() {
        if (open) void currentSignOut.current();
      },
    };
    const live = backend.connectLive(handlers);
    connection.current = live;
    return () => {
      open = false;
      session.abort();
      clearTimeout(refreshTimer);
      live.close();
      connection.current = null;
      setState("offline");
    };
  }, [status, backend, queryClient]);

  const send = useCallback((request: SendRequest) => {
    const live = connection.current;
    if (!live) return Promise.reject(new SendError("not-connected"));
    setSendsUnsettled((count) => count + 1);
    const sent = live.send(request);
    void sent.catch(() => {}).finally(() => setSendsUnsettled((count) => count - 1));
    return sent;
  }, []);

  const setActiveThread = useCallback((number: string | null) => {
    activeThread.current = number;
  }, []);

  const waitingSends = Math.max(0, sendsUnsettled - 1);
  const value = useMemo<Live>(
    () => ({ state, send, setActiveThread, waitingSends }),
    [state, send, setActiveThread, waitingSends],
  );
  return <LiveContext.Provider value={value}>{children}</LiveContext.Provider>;
}
