import { useQueryClient } from "@tanstack/react-query";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import { useSession } from "../session/SessionProvider";
import { deliverIncomingText } from "./incoming";
import { applyPhoneStatus, refreshPhones } from "./phoneStatus";
import { SendError } from "./sendError";
import type { LiveConnection, LiveHandlers, LiveState, SendRequest, SendResult } from "./types";

/** How long text events are gathered before the texts are fetched again. */
export const MESSAGES_REFRESH_DELAY_MS = 150;

const MESSAGES_KEY = ["messages"] as const;

export type Live = {
  readonly state: LiveState;
  /** Sends a text over the open connection; fails with a SendError. */
  send(request: SendRequest): Promise<SendResult>;
  /** Records the number of the conversation on screen, or null. */
  setActiveThread(number: string | null): void;
};

const LiveContext = createContext<Live | null>(null);

export function useLive(): Live {
  const live = useContext(LiveContext);
  if (!live) throw new Error("useLive must be used inside LiveProvider");
  return live;
}

/** Holds the live connection while the session is signed in and applies its events. */
export function LiveProvider({ children }: { children: ReactNode }) {
  const { status, backend, signOut } = useSession();
  const queryClient = useQueryClient();
  const [state, setState] = useState<LiveState>("offline");
  const connection = useRef<LiveConnection | null>(null);
  const activeThread = useRef<string | null>(null);
  const currentSignOut = useRef(signOut);

  useEffect(() => {
    currentSignOut.current = signOut;
  }, [signOut]);

  useEffect(() => {
    if (status !== "signed-in" || !backend) return;
    let open = true;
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
        if (open) deliverIncomingText(text, activeThread.current);
      },
      onSignedOut() {
        if (open) void currentSignOut.current();
      },
    };
    const live = backend.connectLive(handlers);
    connection.current = live;
    return () => {
      open = false;
      clearTimeout(refreshTimer);
      live.close();
      connection.current = null;
      setState("offline");
    };
  }, [status, backend, queryClient]);

  const send = useCallback((request: SendRequest) => {
    const live = connection.current;
    return live ? live.send(request) : Promise.reject(new SendError("not-connected"));
  }, []);

  const setActiveThread = useCallback((number: string | null) => {
    activeThread.current = number;
  }, []);

  const value = useMemo<Live>(() => ({ state, send, setActiveThread }), [state, send, setActiveThread]);
  return <LiveContext.Provider value={value}>{children}</LiveContext.Provider>;
}
