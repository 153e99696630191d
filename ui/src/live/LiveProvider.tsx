import { useQueryClient } from "@tanstack/react-query";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import { useSession } from "../session/SessionProvider";
import { messagesPagePath, messagesQueryKey } from "../conversations/api/messages";
import type { MessagesPage } from "../conversations/types";
import { applyPhoneStatus, refreshPhones } from "./phoneStatus";
import { SendError } from "./sendError";
import { createTextRefresher, type TextRefresh, type TextRefresher } from "./textRefresh";
import type {
  IncomingTextHandler,
  LiveConnection,
  LiveHandlers,
  LiveState,
  SendRequest,
  SendResult,
} from "./types";

/** How long text events are gathered before the newest texts are fetched. */
export const MESSAGES_REFRESH_DELAY_MS = 150;

/** How long after the last text event every loaded page is fetched again. */
export const MESSAGES_SETTLE_DELAY_MS = 1000;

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
  /**
   * Refreshes the text queries after the user changed the texts (a send, a delete): "news" the
   * first pages, "full" every loaded page. Never cuts a fetch in progress short (a refresh, a page
   * of earlier texts): it runs once that fetch settles.
   */
  refreshTexts(kind: TextRefresh): void;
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
  const { status, backend, signOut, request } = useSession();
  const queryClient = useQueryClient();
  const [state, setState] = useState<LiveState>("offline");
  const connection = useRef<LiveConnection | null>(null);
  const activeThread = useRef<string | null>(null);
  const currentSignOut = useRef(signOut);
  const currentOnIncoming = useRef(onIncoming);
  const currentRequest = useRef(request);
  const [sendsUnsettled, setSendsUnsettled] = useState(0);
  const textRefresher = useRef<TextRefresher | null>(null);

  useEffect(() => {
    currentSignOut.current = signOut;
    currentOnIncoming.current = onIncoming;
    currentRequest.current = request;
  }, [signOut, onIncoming, request]);

  useEffect(() => {
    if (status !== "signed-in" || !backend) return;
    let open = true;
    // Whatever the connection started for this session ends with it.
    const session = new AbortController();
    // A live event tells that texts changed, not which: the first page of the list and of the
    // open conversation carry the news, so a burst of events fetches those once, 150 ms after the
    // last of them; when the events stop for a second, every loaded page is fetched once more
    // (older delivery states, deleted texts). No refresh is ever cut short by the next one.
    const texts = createTextRefresher(queryClient, (key, page) =>
      currentRequest.current<MessagesPage>("GET", messagesPagePath(key, page)),
    );
    textRefresher.current = texts;
    let refreshTimer: ReturnType<typeof setTimeout> | undefined;
    let settleTimer: ReturnType<typeof setTimeout> | undefined;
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
        clearTimeout(settleTimer);
        refreshTimer = setTimeout(() => texts.refresh("news"), MESSAGES_REFRESH_DELAY_MS);
        settleTimer = setTimeout(() => texts.refresh("full"), MESSAGES_SETTLE_DELAY_MS);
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
      clearTimeout(settleTimer);
      texts.dispose();
      if (textRefresher.current === texts) textRefresher.current = null;
      live.close();
      connection.current = null;
      setState("offline");
    };
  }, [status, backend, queryClient]);

  const send = useCallback((outgoing: SendRequest) => {
    const live = connection.current;
    if (!live) return Promise.reject(new SendError("not-connected"));
    setSendsUnsettled((count) => count + 1);
    const sent = live.send(outgoing);
    void sent.catch(() => {}).finally(() => setSendsUnsettled((count) => count - 1));
    return sent;
  }, []);

  const setActiveThread = useCallback((number: string | null) => {
    activeThread.current = number;
  }, []);

  // Outside a session nothing is shown: the texts are only marked stale.
  const refreshTexts = useCallback(
    (kind: TextRefresh) => {
      if (textRefresher.current) textRefresher.current.refresh(kind);
      else void queryClient.invalidateQueries({ queryKey: messagesQueryKey, refetchType: "none" });
    },
    [queryClient],
  );

  const waitingSends = Math.max(0, sendsUnsettled - 1);
  const value = useMemo<Live>(
    () => ({ state, send, setActiveThread, waitingSends, refreshTexts }),
    [state, send, setActiveThread, waitingSends, refreshTexts],
  );
  return <LiveContext.Provider value={value}>{children}</LiveContext.Provider>;
}
