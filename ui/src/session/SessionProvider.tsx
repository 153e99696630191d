import { useQueryClient } from "@tanstack/react-query";
import { createContext, useCallback, useContext, useEffect, useMemo, useState } from "react";
import type { ReactNode } from "react";
import { failureText } from "../lib/failureText";
import { ApiError, toApiError } from "./apiError";
import { loadBackend, type Backend } from "./backend";
import type { ServerInfo } from "./serverInfo";

export type SessionStatus = "starting" | "signed-out" | "signed-in" | "unreachable" | "broken";

export type Session = {
  readonly status: SessionStatus;
  readonly backend: Backend | null;
  readonly server: ServerInfo | null;
  /** Why the UI cannot work, while the status is "broken". */
  readonly problem: string | null;
  /** One REST call through the native proxy; fails with an ApiError. */
  request<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
  /** Runs the start-up again now. */
  retry(): void;
  /** Fails with an ApiError and leaves the status as it was. */
  signIn(email: string, password: string): Promise<void>;
  signOut(): Promise<void>;
};

/** How often the start-up is tried again while the server cannot be reached. */
export const RETRY_INTERVAL = 15_000;

const SessionContext = createContext<Session | null>(null);

export function useSession(): Session {
  const session = useContext(SessionContext);
  if (!session) throw new Error("useSession must be used inside SessionProvider");
  return session;
}

type Props = {
  children: ReactNode;
  /** Replaces the adapter loader; read once, when the provider is mounted. */
  load?: () => Promise<Backend>;
};

/** Owns the session status and everything that changes it. */
export function SessionProvider({ children, load }: Props) {
  const queryClient = useQueryClient();
  const [loader] = useState(() => load ?? loadBackend);
  const [status, setStatus] = useState<SessionStatus>("starting");
  const [backend, setBackend] = useState<Backend | null>(null);
  const [server, setServer] = useState<ServerInfo | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);

  // One start-up run per attempt. A run never resets the status, so the screen keeps what it
  // shows until the run has an answer; a newer run or unmounting silences the older one.
  useEffect(() => {
    let cancelled = false;
    void (async () => {
      let adapter: Backend;
      try {
        adapter = await loader();
        if (cancelled) return;
        setBackend(adapter);
        const info = await adapter.serverInfo();
        if (cancelled) return;
        setServer(info);
      } catch (failure) {
        if (cancelled) return;
        setProblem(failureText(failure));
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
  }, [attempt, loader]);

  // While unreachable, the start-up runs again by itself every RETRY_INTERVAL.
  useEffect(() => {
    if (status !== "unreachable") return;
    const timer = window.setInterval(() => setAttempt((n) => n + 1), RETRY_INTERVAL);
    return () => window.clearInterval(timer);
  }, [status]);

  // Nothing of one account's data may be shown to the next.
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
        // The server may be out of reach; this computer signs out all the same.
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
