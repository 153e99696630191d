import { useQueryClient } from "@tanstack/react-query";
import { createContext, useCallback, useContext, useEffect, useMemo, useState } from "react";
import type { ReactNode } from "react";
import { isNativeShell } from "../shell/bridge";
import { ApiError, toApiError } from "./apiError";
import { loadBackend, type Backend } from "./backend";
import type { ServerInfo } from "./serverInfo";

export type SessionStatus = "starting" | "signed-out" | "signed-in" | "unreachable" | "broken";

export type Session = {
  status: SessionStatus;
  backend: Backend | null;
  server: ServerInfo | null;
  problem: string | null;
  request<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
  retry(): void;
  signIn(email: string, password: string): Promise<void>;
  signOut(): Promise<void>;
};

export const RETRY_INTERVAL = 15_000;

const SessionContext = createContext<Session | null>(null);

export function useSession(): Session {
  const session = useContext(SessionContext);
  if (!session) throw new Error("useSession must be used inside SessionProvider");
  return session;
}

type Props = {
  children: ReactNode;
  /** Replaces the adapter loader in tests. */
  load?: () => Promise<Backend>;
};

export function SessionProvider({ children, load }: Props) {
  const queryClient = useQueryClient();
  const [status, setStatus] = useState<SessionStatus>("starting");
  const [backend, setBackend] = useState<Backend | null>(null);
  const [server, setServer] = useState<ServerInfo | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);

  // One start-up run per attempt; a newer run or unmounting silences the older one.
  useEffect(() => {
    let cancelled = false;
    void (async () => {
      let adapter: Backend;
      try {
        adapter = await (load ?? (() => loadBackend(isNativeShell)))();
        if (cancelled) return;
        setBackend(adapter);
        const info = await adapter.serverInfo();
        if (cancelled) return;
        setServer(info);
      } catch (failure) {
        if (cancelled) return;
        setProblem(failure instanceof Error ? failure.message : String(failure));
        setStatus("broken");
        return;
      }
      try {
        const restored = await adapter.restore();
        if (!cancelled) setStatus(restored);
      } catch (failure) {
        if (!cancelled) setStatus(toApiError(failure).signedOut ? "signed-out" : "unreachable");
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [attempt, load]);

  // While unreachable, try again by itself every RETRY_INTERVAL.
  useEffect(() => {
    if (status !== "unreachable") return;
    const timer = window.setInterval(() => setAttempt((n) => n + 1), RETRY_INTERVAL);
    return () => window.clearInterval(timer);
  }, [status]);

  const signOutLocally = useCallback(() => {
    setStatus("signed-out");
    queryClient.clear();
  }, [queryClient]);

  const request = useCallback(
    async <T,>(method: string, path: string, body?: unknown): Promise<T> => {
      if (!backend) throw new ApiError(0, "starting", "LOCAL");
      try {
        return await backend.request<T>(method, path, body);
      } catch (failure) {
        const error = toApiError(failure);
        if (error.signedOut) signOutLocally();
        throw error;
      }
    },
    [backend, signOutLocally],
  );

  const signIn = useCallback(
    async (email: string, password: string) => {
      if (!backend) return;
      try {
        await backend.login(email, password);
      } catch (failure) {
        throw toApiError(failure);
      }
      queryClient.clear();
      setStatus("signed-in");
    },
    [backend, queryClient],
  );

  const signOut = useCallback(async () => {
    if (backend) {
      try {
        await backend.logout();
      } catch {
        // The local sign-out happens all the same.
      }
    }
    signOutLocally();
  }, [backend, signOutLocally]);

  const retry = useCallback(() => setAttempt((n) => n + 1), []);

  const value = useMemo<Session>(
    () => ({ status, backend, server, problem, request, retry, signIn, signOut }),
    [status, backend, server, problem, request, retry, signIn, signOut],
  );
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}
