import { act, screen, waitFor } from "@testing-library/react";
import { useLayoutEffect } from "react";
import { deferred, fakeBackend, renderWithSession } from "../test/session";
import { ApiError } from "./apiError";
import type { Backend } from "./backend";
import { RETRY_INTERVAL, useSession, type Session } from "./SessionProvider";

type SessionRef = { current: Session | null };

// Shows the status and hands the session value to the test. The value is handed over in the same
// commit that draws the status, so a test that sees a status also sees the session behind it.
function Probe({ sessionRef }: { sessionRef: SessionRef }) {
  const session = useSession();
  useLayoutEffect(() => {
    sessionRef.current = session;
  });
  return <p data-testid="status">{session.status}</p>;
}

function start(backend: Backend | (() => Promise<Backend>)) {
  const sessionRef: SessionRef = { current: null };
  const rendered = renderWithSession(<Probe sessionRef={sessionRef} />, backend);
  const session = () => {
    if (!sessionRef.current) throw new Error("not rendered");
    return sessionRef.current;
  };
  return { ...rendered, session };
}

const status = () => screen.getByTestId("status").textContent;
const statusBecomes = (expected: string) => waitFor(() => expect(status()).toBe(expected));

const networkDown = { status: 0, message: "offline", code: "NETWORK", body: null };
const serverError = { status: 500, message: "oops", code: null, body: null };
const sessionGone = { status: 401, message: "gone", code: "SIGNED_OUT", body: null };

describe("start-up", () => {
  it.each([
    ["restore answers signed-in", () => Promise.resolve("signed-in" as const), "signed-in"],
    ["restore answers signed-out", () => Promise.resolve("signed-out" as const), "signed-out"],
    ["restore finds the session gone", () => Promise.reject(sessionGone), "signed-out"],
    ["restore gets no answer", () => Promise.reject(networkDown), "unreachable"],
    ["restore gets a server error", () => Promise.reject(serverError), "unreachable"],
  ])("%s: %s", async (_label, restore, expected) => {
    const backend = fakeBackend({ restore: restore });
    start(backend);
    expect(status()).toBe("starting");
    await statusBecomes(expected);
  });

  it.each([
    ["the adapter cannot load", new Error("no shell here"), "load"],
    ["server_info fails with a text", "bridge: unknown command", "serverInfo"],
  ])("is broken when %s", async (_label, failure, where) => {
    const backend = fakeBackend({ serverInfo: () => Promise.reject(failure) });
    const { session } = start(where === "load" ? () => Promise.reject(failure) : backend);
    await statusBecomes("broken");
    expect(session().problem).toBe(failure instanceof Error ? failure.message : failure);
    expect(backend.restore).not.toHaveBeenCalled();
  });

  it("lets only the newest run decide", async () => {
    const older = deferred<"signed-in" | "signed-out">();
    const newer = deferred<"signed-in" | "signed-out">();
    const backend = fakeBackend();
    backend.restore.mockReturnValueOnce(Promise.reject(networkDown));
    const { session } = start(backend);
    await statusBecomes("unreachable");

    backend.restore.mockReturnValueOnce(older.promise).mockReturnValueOnce(newer.promise);
    act(() => session().retry());
    await waitFor(() => expect(backend.restore).toHaveBeenCalledTimes(2));
    act(() => session().retry());
    await waitFor(() => expect(backend.restore).toHaveBeenCalledTimes(3));

    await act(async () => newer.resolve("signed-out"));
    await statusBecomes("signed-out");
    await act(async () => older.resolve("signed-in"));
    expect(status()).toBe("signed-out");
  });

  it("keeps showing unreachable while a retry waits for its answer", async () => {
    const pending = deferred<"signed-in" | "signed-out">();
    const backend = fakeBackend({ restore: () => Promise.reject(networkDown) });
    const { session } = start(backend);
    await statusBecomes("unreachable");

    backend.restore.mockReturnValueOnce(pending.promise);
    act(() => session().retry());
    await waitFor(() => expect(backend.restore).toHaveBeenCalledTimes(2));
    expect(status()).toBe("unreachable");
    await act(async () => pending.resolve("signed-in"));
    expect(status()).toBe("signed-in");
  });
});

describe("automatic retry", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("runs the start-up every RETRY_INTERVAL while unreachable, and stops after", async () => {
    const backend = fakeBackend({ restore: () => Promise.reject(networkDown) });
    start(backend);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(status()).toBe("unreachable");
    expect(backend.restore).toHaveBeenCalledTimes(1);

    await act(() => vi.advanceTimersByTimeAsync(RETRY_INTERVAL - 1));
    expect(backend.restore).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(backend.restore).toHaveBeenCalledTimes(2);
    await act(() => vi.advanceTimersByTimeAsync(RETRY_INTERVAL));
    expect(backend.restore).toHaveBeenCalledTimes(3);

    backend.restore.mockResolvedValue("signed-in");
    await act(() => vi.advanceTimersByTimeAsync(RETRY_INTERVAL));
    expect(status()).toBe("signed-in");
    await act(() => vi.advanceTimersByTimeAsync(RETRY_INTERVAL * 3));
    expect(backend.restore).toHaveBeenCalledTimes(4);
    // server_info is the adapter's to remember; the provider asks it once per run.
    expect(backend.serverInfo).toHaveBeenCalledTimes(4);
  });
});

describe("session operations", () => {
  it("signs in: the cache is emptied, then the status is signed-in", async () => {
    const backend = fakeBackend();
    const { session, queryClient } = start(backend);
    await statusBecomes("signed-out");
    queryClient.setQueryData(["me"], { email: "previous@example.com" });

    await act(() => session().signIn("ann@example.com", "secret"));
    expect(backend.login).toHaveBeenCalledWith("ann@example.com", "secret");
    expect(status()).toBe("signed-in");
    expect(queryClient.getQueryData(["me"])).toBeUndefined();
  });

  it("passes a failed sign-in on as an ApiError and keeps the status", async () => {
    const backend = fakeBackend({
      login: () => Promise.reject({ status: 401, message: "Wrong password", code: null }),
    });
    const { session, queryClient } = start(backend);
    await statusBecomes("signed-out");
    queryClient.setQueryData(["me"], { email: "kept@example.com" });

    const failure = await session().signIn("ann@example.com", "nope").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ status: 401, message: "Wrong password" });
    expect(status()).toBe("signed-out");
    expect(queryClient.getQueryData(["me"])).toEqual({ email: "kept@example.com" });
  });

  it("signs out locally when a request finds the session gone", async () => {
    const backend = fakeBackend({ restore: async () => "signed-in" });
    const { session, queryClient } = start(backend);
    await statusBecomes("signed-in");
    queryClient.setQueryData(["me"], { email: "ann@example.com" });

    backend.request.mockRejectedValueOnce(serverError);
    await expect(session().request("GET", "/devices")).rejects.toMatchObject({ status: 500 });
    expect(status()).toBe("signed-in");

    backend.request.mockRejectedValueOnce(sessionGone);
    let failure: unknown;
    await act(async () => {
      failure = await session().request("GET", "/auth/me").catch((e: unknown) => e);
    });
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ signedOut: true });
    await statusBecomes("signed-out");
    expect(queryClient.getQueryData(["me"])).toBeUndefined();
  });

  it("hands on the answer of a request", async () => {
    const backend = fakeBackend({ restore: async () => "signed-in" });
    backend.request.mockResolvedValueOnce({ devices: [] });
    const { session } = start(backend);
    await statusBecomes("signed-in");
    await expect(session().request("POST", "/x", { a: 1 })).resolves.toEqual({ devices: [] });
    expect(backend.request).toHaveBeenCalledWith("POST", "/x", { a: 1 });
  });

  it("refuses a request before the adapter has loaded", async () => {
    const backend = fakeBackend();
    const { session } = start(backend);
    const early = session().request("GET", "/auth/me").catch((e: unknown) => e);
    await statusBecomes("signed-out");
    expect(await early).toMatchObject({ status: 0, message: "starting", code: "LOCAL" });
    expect(backend.request).not.toHaveBeenCalled();
  });

  it("signs out even when the server cannot be reached", async () => {
    const backend = fakeBackend({
      restore: async () => "signed-in",
      logout: () => Promise.reject(networkDown),
    });
    const { session, queryClient } = start(backend);
    await statusBecomes("signed-in");
    queryClient.setQueryData(["me"], { email: "ann@example.com" });

    await act(() => session().signOut());
    expect(backend.logout).toHaveBeenCalled();
    expect(status()).toBe("signed-out");
    expect(queryClient.getQueryData(["me"])).toBeUndefined();
  });
});
