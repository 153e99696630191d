import { act, render, screen, waitFor } from "@testing-library/react";
import { useEffect } from "react";
import "../i18n";
import { deferred, fakeBackend, renderWithSession } from "../test/session";
import { LiveProvider, useLive } from "./LiveProvider";
import { LiveStatusBadge } from "./LiveStatusBadge";
import { SendError } from "./sendError";
import type { IncomingContext, IncomingText, LiveHandlers } from "./types";

function Thread({ number }: { number: string | null }) {
  const { setActiveThread } = useLive();
  useEffect(() => setActiveThread(number), [number, setActiveThread]);
  return <LiveStatusBadge />;
}

/** Keeps the provider's value where the test can reach it. */
const grabbed: { live?: ReturnType<typeof useLive> } = {};
function Grab() {
  const live = useLive();
  useEffect(() => {
    grabbed.live = live;
  });
  return null;
}

async function signedIn(onIncoming?: (text: IncomingText, context: IncomingContext) => unknown) {
  let handlers!: LiveHandlers;
  const close = vi.fn();
  const send = vi.fn(async () => ({ outcome: "sent" as const }));
  const backend = fakeBackend({
    restore: async () => "signed-in",
    connectLive: (h) => {
      handlers = h;
      return { send, close };
    },
  });
  const view = renderWithSession(
    <>
      <Thread number="+40700000001" />
      <Grab />
    </>,
    backend,
    undefined,
    onIncoming,
  );
  await waitFor(() => expect(backend.connectLive).toHaveBeenCalledOnce());
  const invalidate = vi.spyOn(view.queryClient, "invalidateQueries");
  return { ...view, backend, handlers, close, send, invalidate };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("LiveProvider", () => {
  it("shows the state in the badge and closes the connection on sign-out", async () => {
    const { handlers, close, backend } = await signedIn();
    // One status region through every state, so each change is announced.
    const badge = screen.getByRole("status");
    expect(badge).toHaveTextContent("Not connected");
    act(() => handlers.onState("connecting"));
    expect(screen.getByRole("status")).toBe(badge);
    expect(badge).toHaveTextContent("Connecting…");
    act(() => handlers.onState("online"));
    expect(screen.getByRole("status")).toBe(badge);
    expect(badge).toHaveTextContent("Connected");

    act(() => handlers.onSignedOut());
    await waitFor(() => expect(close).toHaveBeenCalledOnce());
    expect(backend.logout).toHaveBeenCalledOnce();
    expect(screen.getByRole("status")).toHaveTextContent("Not connected");
  });

  it("refreshes the texts once, 150 ms after the last of a burst of events", async () => {
    const { handlers, invalidate, queryClient } = await signedIn();
    // A text query that is not shown is only marked stale.
    queryClient.setQueryData(["messages", "recent"], { pages: [], pageParams: [] });
    vi.useFakeTimers();
    for (let i = 0; i < 5; i += 1) {
      handlers.onMessagesChanged();
      vi.advanceTimersByTime(20);
    }
    vi.advanceTimersByTime(129);
    expect(invalidate).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(invalidate.mock.calls).toEqual([[{ queryKey: ["messages", "recent"], exact: true, refetchType: "none" }]]);
  });

  it("patches a phone's online state in the cached list, or refetches the list when it lacks the phone", async () => {
    const { handlers, invalidate, queryClient } = await signedIn();
    const phones = [
      { id: "p1", clientId: "c1", isOnline: true, lastSeenAt: "2026-12-01T10:00:00Z" },
      { id: "p2", clientId: "c2", isOnline: false },
    ];
    queryClient.setQueryData(["phones"], phones);
    handlers.onPhoneStatus({ clientId: "c1", isOnline: false, lastSeenAt: null });
    handlers.onPhoneStatus({ clientId: "c2", isOnline: true, lastSeenAt: "2026-12-02T08:00:00Z" });
    expect(queryClient.getQueryData(["phones"])).toEqual([
      { id: "p1", clientId: "c1", isOnline: false, lastSeenAt: "2026-12-01T10:00:00Z" },
      { id: "p2", clientId: "c2", isOnline: true, lastSeenAt: "2026-12-02T08:00:00Z" },
    ]);
    expect(invalidate).not.toHaveBeenCalled();

    handlers.onPhoneStatus({ clientId: "c9", isOnline: true });
    expect(invalidate.mock.calls).toEqual([[{ queryKey: ["phones"], exact: true }, { cancelRefetch: false }]]);
    queryClient.removeQueries({ queryKey: ["phones"] });
    handlers.onPhoneStatus({ clientId: "c1", isOnline: true });
    handlers.onPhonesChanged();
    expect(invalidate).toHaveBeenCalledTimes(3);
  });

  it("hands each received text on as it arrives, with the conversation on screen, despite failures", async () => {
    const seen: string[] = [];
    const signals: AbortSignal[] = [];
    const { handlers } = await signedIn((text, { activeThread, signal }) => {
      seen.push(`${text.text}@${activeThread}`);
      signals.push(signal);
      if (text.text === "first") throw new Error("no notification service");
      if (text.text === "second") return Promise.reject(new Error("refused"));
    });
    handlers.onIncoming({ from: "+401", text: "first", encrypted: false });
    handlers.onIncoming({ from: "+402", text: "second", encrypted: false });
    handlers.onIncoming({ from: "+403", text: "third", encrypted: false });
    expect(seen).toEqual(["first@+40700000001", "second@+40700000001", "third@+40700000001"]);
    expect(signals.some((signal) => signal.aborted)).toBe(false);
    act(() => handlers.onSignedOut());
    await waitFor(() => expect(signals.every((signal) => signal.aborted)).toBe(true));
    // Nothing of the ended session is handed on any more.
    handlers.onIncoming({ from: "+404", text: "late", encrypted: false });
    expect(seen).toHaveLength(3);
  });

  it("sends over the open connection and refuses with not-connected without one", async () => {
    const request = { deviceId: "p1", phoneNumber: "+401", message: "Hi" };
    const { send, handlers } = await signedIn();
    act(() => handlers.onState("online"));
    await expect(grabbed.live?.send(request)).resolves.toEqual({ outcome: "sent" });
    expect(send).toHaveBeenCalledWith(request);
    act(() => handlers.onSignedOut());
    await waitFor(() => expect(grabbed.live?.state).toBe("offline"));
    await expect(grabbed.live?.send(request)).rejects.toEqual(new SendError("not-connected"));
    expect(send).toHaveBeenCalledOnce();
  });

  it("tells how many sends wait for an earlier one to be answered", async () => {
    const request = { deviceId: "p1", phoneNumber: "+401", message: "Hi" };
    const { send } = await signedIn();
    const first = deferred<{ outcome: "sent" }>();
    const second = deferred<{ outcome: "sent" }>();
    send.mockImplementationOnce(() => first.promise).mockImplementationOnce(() => second.promise);
    expect(grabbed.live?.waitingSends).toBe(0);
    act(() => {
      void grabbed.live?.send(request);
      void grabbed.live?.send(request);
    });
    await waitFor(() => expect(grabbed.live?.waitingSends).toBe(1));
    await act(async () => first.resolve({ outcome: "sent" }));
    await waitFor(() => expect(grabbed.live?.waitingSends).toBe(0));
    await act(async () => second.resolve({ outcome: "sent" }));
  });

  it("cannot be used outside the provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<LiveStatusBadge />)).toThrow("useLive must be used inside LiveProvider");
    expect(LiveProvider).toBeTypeOf("function");
  });
});
