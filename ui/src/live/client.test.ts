import { ApiError } from "../session/apiError";
import { createLiveClient, SEND_TIMEOUT_MS } from "./client";
import { connectLive } from "./connectLive";
import { toIncomingText } from "./incomingText";
import { reconnectDelay } from "./reconnectDelay";
import { ConnectionClosed, SendError } from "./sendError";
import { FakeSocket, recordingHandlers } from "./testSocket";
import type { SendRequest, TokenSource } from "./types";

const request: SendRequest = { deviceId: "p1", phoneNumber: "+40700000001", message: "Hi" };

function start(token: TokenSource = async () => "tok") {
  const socket = new FakeSocket();
  const handlers = recordingHandlers();
  const network = new EventTarget();
  const tokens = vi.fn(token);
  const client = createLiveClient("http://server.test", tokens, handlers, {
    open: () => socket,
    random: () => 0,
    network,
  });
  return { socket, handlers, network, tokens, client };
}

/** A client that is connected and authenticated. */
async function online() {
  const live = start();
  live.socket.open();
  await vi.waitFor(() => expect(live.socket.emitted).toHaveLength(1));
  live.socket.fire("authenticated");
  live.socket.emitted.length = 0;
  return live;
}

const states = (handlers: ReturnType<typeof recordingHandlers>) => handlers.onState.mock.calls.map(([s]) => s);

afterEach(() => {
  vi.useRealTimers();
});

describe("reconnectDelay", () => {
  it.each([
    [0, 0, 1000],
    [0, 0.15, 1075], // floor(1.5) odd: added
    [0, 0.25, 875], // floor(2.5) even: taken away
    [1, 0.99, 2990],
    [3, 0.5, 10000],
    [4, 0.95, 23600],
    [5, 0, 30000], // 32000, capped
    [5, 0.89, 17760], // the cap applies after the deviation
    [6, 0.5, 30000],
    [5000, 0.42, 30000],
  ])("attempt %i with random %f waits %i ms", (attempt, random, expected) => {
    expect(reconnectDelay(attempt, random)).toBe(expected);
  });
});

describe("toIncomingText", () => {
  it.each([
    [{ type: "received", message: { sender: "+401", phoneNumber: "+402", message: "Hi" } }, { from: "+401", text: "Hi", encrypted: false }],
    [{ direction: "incoming", message: { phoneNumber: "+402", message: "x", isE2EEncrypted: true } }, { from: "+402", text: "x", encrypted: true }],
    [{ type: null, direction: "incoming" }, { from: "", text: "", encrypted: false }],
    [{ type: "incoming", message: { sender: "+401", isE2EEncrypted: "true" } }, { from: "+401", text: "", encrypted: false }],
    [{ type: "outgoing", direction: "incoming", message: { sender: "+401" } }, null],
    [{ direction: "sent" }, null],
    [null, null],
    ["received", null],
  ])("maps %j to %j", (payload, expected) => {
    expect(toIncomingText(payload)).toEqual(expected);
  });
});

describe("createLiveClient", () => {
  it("authenticates after connect, retries once with a forced token, then goes offline", async () => {
    const { socket, handlers, tokens } = start(async (force) => (force ? "fresh" : "cached"));
    expect(states(handlers)).toEqual(["connecting"]);
    expect(socket.connects).toBe(1);

    socket.open();
    await vi.waitFor(() => expect(socket.emitted).toEqual([["dashboard_auth", { token: "cached" }]]));
    socket.fire("auth_error", { message: "expired" });
    await vi.waitFor(() => expect(socket.emitted).toHaveLength(2));
    expect(socket.emitted[1]).toEqual(["dashboard_auth", { token: "fresh" }]);
    socket.fire("auth_error");
    expect(tokens.mock.calls).toEqual([[false], [true]]);
    expect(states(handlers)).toEqual(["connecting", "connecting", "offline"]);
    expect(socket.connected).toBe(true);

    // A later connection gets no retry of its own until one authentication succeeds.
    socket.lose();
    socket.open();
    await vi.waitFor(() => expect(tokens).toHaveBeenCalledTimes(3));
    socket.fire("auth_error");
    expect(tokens).toHaveBeenCalledTimes(3);
    expect(states(handlers).at(-1)).toBe("offline");

    socket.fire("authenticated");
    expect(states(handlers).at(-1)).toBe("online");
    expect(handlers.onPhonesChanged).toHaveBeenCalledTimes(1);
    expect(handlers.onMessagesChanged).toHaveBeenCalledTimes(1);
    socket.fire("auth_error");
    await vi.waitFor(() => expect(tokens).toHaveBeenCalledTimes(4));
    expect(tokens).toHaveBeenLastCalledWith(true);
  });

  it.each([
    ["the session ended", new ApiError(401, "gone", "SIGNED_OUT"), "onSignedOut"],
    ["the server is away", new ApiError(0, "no answer", "NETWORK"), "offline"],
  ])("when the token cannot be had because %s, reports it and sends nothing", async (_, failure, expected) => {
    const { socket, handlers } = start(() => Promise.reject(failure));
    socket.open();
    await vi.waitFor(() => expect(handlers.onSignedOut.mock.calls.length + handlers.onState.mock.calls.length).toBe(3));
    expect(socket.emitted).toEqual([]);
    if (expected === "onSignedOut") expect(handlers.onSignedOut).toHaveBeenCalledOnce();
    else expect(states(handlers)).toEqual(["connecting", "connecting", "offline"]);
  });

  it("does not send a token that arrives after its connection dropped", async () => {
    let give!: (token: string) => void;
    const { socket } = start(() => new Promise((resolve) => (give = resolve)));
    socket.open();
    socket.lose();
    socket.connected = true; // a new connection, whose own connect has not been handled
    give("late");
    await Promise.resolve();
    await Promise.resolve();
    expect(socket.emitted).toEqual([]);
  });

  it("reconnects on its own schedule and stops after a server-ordered disconnect or a refused namespace", async () => {
    vi.useFakeTimers();
    const { socket, handlers } = start();
    socket.fire("connect_error", new Error("refused"));
    vi.advanceTimersByTime(999);
    expect(socket.connects).toBe(1);
    vi.advanceTimersByTime(1);
    expect(socket.connects).toBe(2);
    socket.fire("connect_error", new Error("refused"));
    vi.advanceTimersByTime(1999);
    expect(socket.connects).toBe(2);
    vi.advanceTimersByTime(1);
    expect(socket.connects).toBe(3);

    // A drop of an open connection starts again from the first delay.
    socket.open();
    socket.lose();
    expect(states(handlers).at(-1)).toBe("offline");
    vi.advanceTimersByTime(1000);
    expect(socket.connects).toBe(4);

    socket.open();
    socket.lose(true);
    socket.active = false;
    socket.fire("connect_error", new Error("namespace refused"));
    vi.advanceTimersByTime(60_000);
    expect(socket.connects).toBe(4);
    expect(states(handlers).at(-1)).toBe("offline");
  });

  it("drops an open connection at once when the network goes away", () => {
    const { socket, network, client } = start();
    network.dispatchEvent(new Event("offline"));
    expect(socket.drops).toBe(0);
    socket.open();
    network.dispatchEvent(new Event("offline"));
    expect(socket.drops).toBe(1);
    client.close();
    network.dispatchEvent(new Event("offline"));
    expect(socket.drops).toBe(1);
  });

  it("turns the server's events into the handlers' calls", async () => {
    const { socket, handlers } = await online();
    handlers.onPhonesChanged.mockClear();
    handlers.onMessagesChanged.mockClear();
    socket.fire("device_status", { clientId: "c1", isOnline: false, lastSeenAt: null });
    socket.fire("device_added", {});
    socket.fire("dashboard_access_changed");
    expect(handlers.onPhoneStatus).toHaveBeenCalledWith({ clientId: "c1", isOnline: false, lastSeenAt: null });
    expect(handlers.onPhonesChanged).toHaveBeenCalledTimes(2);

    socket.fire("new_message", { direction: "incoming", message: { sender: "+401", message: "Hi" } });
    socket.fire("new_message", { type: "outgoing", message: { phoneNumber: "+402", message: "Yo" } });
    expect(handlers.onMessagesChanged).toHaveBeenCalledTimes(2);
    expect(handlers.onIncoming.mock.calls).toEqual([[{ from: "+401", text: "Hi", encrypted: false }]]);

    socket.fire("message_status", { status: "delivered" });
    socket.fire("message_status", { status: "sent" });
    expect(handlers.onMessagesChanged).toHaveBeenCalledTimes(4);
    expect(handlers.onPhonesChanged).toHaveBeenCalledTimes(3);
  });

  describe("send", () => {
    const unlinked = { message: "unlinked", unlinked: true };
    it.each([
      ["ack", { status: "pending" }, { outcome: "queued" }],
      ["ack", {}, { outcome: "sent" }],
      ["ack", { success: true, status: "sent" }, { outcome: "sent" }],
      ["ack", { success: false }, { message: "failed", unlinked: false }],
      ["ack", { success: false, message: "The phone is busy" }, { message: "The phone is busy", unlinked: false }],
      ["ack", { success: false, message: "" }, { message: "failed", unlinked: false }],
      ["ack", { success: true, message: { code: "DASHBOARD_UNLINKED" } }, unlinked],
      ["ack", { code: "DASHBOARD_UNLINKED" }, unlinked],
      ["sms_queued", { status: "pending" }, { outcome: "queued" }],
      ["sms_queued", { success: false, message: { code: "OTHER" } }, { message: "failed", unlinked: false }],
      ["sms_queued", undefined, { outcome: "sent" }],
      ["error", { message: "Daily limit reached" }, { message: "Daily limit reached", unlinked: false }],
      ["error", {}, { message: "failed", unlinked: false }],
      ["error", { message: "" }, { message: "failed", unlinked: false }],
      ["error", [], { message: "failed", unlinked: false }],
      ["error", { code: "DASHBOARD_UNLINKED" }, unlinked],
      ["exception", { message: { code: "DASHBOARD_UNLINKED" } }, unlinked],
    ])("judges an answer by %s %j", async (by, answer, expected) => {
      const { socket, client } = await online();
      const sent = client.send(request);
      expect(socket.emitted).toEqual([["send_sms", request]]);
      if (by === "ack") socket.acks[0]?.(answer);
      else socket.fire(by, answer);
      const result = await sent.catch((e: unknown) => e);
      if ("outcome" in expected) expect(result).toEqual(expected);
      else {
        expect(result).toBeInstanceOf(SendError);
        expect(result).toMatchObject({ name: "SendError", ...expected });
      }
      for (const event of ["sms_queued", "error", "exception"]) expect(socket.listenerCount(event)).toBe(0);
    });

    it("waits through unrelated answers and gives no-answer after 15000 ms", async () => {
      const { socket, client: live } = await online();
      vi.useFakeTimers();
      const sent = live.send(request);
      socket.fire("exception", { message: "rate limited" });
      socket.acks[0]?.("ok");
      vi.advanceTimersByTime(SEND_TIMEOUT_MS - 1);
      let outcome: unknown = "waiting";
      void sent.then((r) => (outcome = r));
      await Promise.resolve();
      expect(outcome).toBe("waiting");
      vi.advanceTimersByTime(1);
      await expect(sent).resolves.toEqual({ outcome: "no-answer" });
      socket.fire("error", { message: "late" });
    });

    it("refuses at once with not-connected while not authenticated, emitting nothing", async () => {
      const { socket, client: live } = start();
      await expect(live.send(request)).rejects.toMatchObject({ name: "SendError", message: "not-connected" });
      socket.open();
      await vi.waitFor(() => expect(socket.emitted).toHaveLength(1));
      await expect(live.send(request)).rejects.toMatchObject({ message: "not-connected" });
      expect(socket.emitted.map(([event]) => event)).toEqual(["dashboard_auth"]);
    });

    it("sends one text at a time, so that each answer settles exactly one send", async () => {
      const { socket, client: live } = await online();
      const second = { ...request, phoneNumber: "+40700000002" };
      const first = live.send(request);
      const next = live.send(second);
      await Promise.resolve();
      // The second waits for the first to be answered before it goes out.
      expect(socket.emitted).toEqual([["send_sms", request]]);
      socket.fire("sms_queued", { status: "pending" });
      await expect(first).resolves.toEqual({ outcome: "queued" });
      await vi.waitFor(() => expect(socket.emitted).toEqual([["send_sms", request], ["send_sms", second]]));
      socket.fire("error", { message: "Daily limit reached" });
      await expect(next).rejects.toMatchObject({ message: "Daily limit reached" });

      // A send whose connection dropped while it waited its turn is refused, emitting nothing.
      const third = live.send(request);
      const fourth = live.send(second);
      socket.lose();
      socket.acks[2]?.({});
      await expect(third).resolves.toEqual({ outcome: "sent" });
      await expect(fourth).rejects.toMatchObject({ name: "SendError", message: "not-connected" });
      expect(socket.emitted).toHaveLength(3);
    });

    it("closing settles the waiting sends at once and quietly, never with a late no-answer", async () => {
      const { socket, client: live } = await online();
      vi.useFakeTimers();
      const first = live.send(request).catch((e: unknown) => e);
      const second = live.send(request).catch((e: unknown) => e);
      live.close();
      for (const sent of [await first, await second]) {
        expect(sent).toBeInstanceOf(ConnectionClosed);
        expect(sent).not.toBeInstanceOf(SendError);
      }
      expect(vi.getTimerCount()).toBe(0);
      expect(socket.emitted).toHaveLength(1);
      await expect(live.send(request)).rejects.toBeInstanceOf(ConnectionClosed);
    });
  });
});

describe("connectLive", () => {
  it("closed before the server description arrives: no client, and send fails with closed", async () => {
    let describe!: (info: { socketUrl: string }) => void;
    const createClient = vi.fn();
    const live = connectLive(recordingHandlers(), {
      serverInfo: () => new Promise((resolve) => (describe = resolve as typeof describe)),
      token: async () => "tok",
      createClient,
    });
    const sent = live.send(request);
    live.close();
    describe({ socketUrl: "http://server.test" });
    const failure = await sent.catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ConnectionClosed);
    expect(failure).not.toBeInstanceOf(SendError);
    expect((failure as Error).message).toBe("closed");
    expect(createClient).not.toHaveBeenCalled();
  });

  it("starts the client at the description's socketUrl and hands sends to it", async () => {
    const send = vi.fn(async () => ({ outcome: "sent" as const }));
    const close = vi.fn();
    const createClient = vi.fn(() => ({ send, close }));
    const token = async () => "tok";
    const handlers = recordingHandlers();
    const live = connectLive(handlers, {
      serverInfo: async () => ({ apiBase: "a", socketUrl: "http://server.test/live", isProduction: false, version: "1", store: false }),
      token,
      createClient,
    });
    await expect(live.send(request)).resolves.toEqual({ outcome: "sent" });
    expect(createClient).toHaveBeenCalledWith("http://server.test/live", token, handlers);
    live.close();
    expect(close).toHaveBeenCalledOnce();
  });
});
