import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { render } from "@testing-library/react";
import { Tooltip } from "radix-ui";
import type { ReactNode } from "react";
import { LiveProvider } from "../live/LiveProvider";
import type { IncomingTextHandler } from "../live/types";
import type { Backend } from "../session/backend";
import type { ServerInfo } from "../session/serverInfo";
import { SessionProvider } from "../session/SessionProvider";

export const testServer: ServerInfo = {
  apiBase: "https://api.example.test",
  socketUrl: "https://api.example.test",
  isProduction: true,
  version: "1.2.3",
  store: false,
};

type Operations = {
  serverInfo: () => Promise<ServerInfo>;
  login: (email: string, password: string) => Promise<void>;
  restore: () => Promise<"signed-in" | "signed-out">;
  request: (method: string, path: string, body?: unknown) => Promise<unknown>;
  logout: () => Promise<void>;
  connectLive: Backend["connectLive"];
};

/** An adapter whose operations are mocks; by default the user is signed out. */
export function fakeBackend(operations: Partial<Operations> = {}) {
  const mocks = {
    serverInfo: vi.fn(operations.serverInfo ?? (async () => testServer)),
    login: vi.fn(operations.login ?? (async () => {})),
    restore: vi.fn(operations.restore ?? (async () => "signed-out" as const)),
    request: vi.fn(operations.request ?? (async () => null)),
    logout: vi.fn(operations.logout ?? (async () => {})),
    connectLive: vi.fn(
      operations.connectLive ?? (() => ({ send: () => new Promise<never>(() => {}), close: () => {} })),
    ),
  };
  // The request mock answers whatever the test gives it, so it stands in for any T.
  return { kind: "native", ...mocks } as Backend & typeof mocks;
}

/** A promise whose outcome the test decides. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Renders `ui` under the providers that the screens need, with the given adapter or loader. */
export function renderWithSession(
  ui: ReactNode,
  backend: Backend | (() => Promise<Backend>),
  queryClient?: QueryClient,
  onIncoming?: IncomingTextHandler,
) {
  const load = typeof backend === "function" ? backend : async () => backend;
  const client =
    queryClient ?? new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const result = render(
    <QueryClientProvider client={client}>
      <Tooltip.Provider delayDuration={0}>
        <SessionProvider load={load}>
          <LiveProvider onIncoming={onIncoming}>{ui}</LiveProvider>
        </SessionProvider>
      </Tooltip.Provider>
    </QueryClientProvider>,
  );
  return { ...result, queryClient: client };
}
