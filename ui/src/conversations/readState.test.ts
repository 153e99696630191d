import { createReadStore, isUnread, READ_STATE_KEY, type ReadState } from "./readState";

const clock = () => new Date("2026-03-01T12:00:00.000Z");

beforeEach(() => localStorage.clear());

describe("isUnread", () => {
  const state: ReadState = {
    since: "2026-03-01T00:00:00.000Z",
    seen: { "+1": "2026-03-02T00:00:00.000Z", "+3": "2026-03-03T00:00:00Z" },
  };
  it.each([
    ["no incoming text", "+2", undefined, false],
    ["incoming before since, no mark", "+2", "2026-02-28T23:59:59.000Z", false],
    ["incoming after since, no mark", "+2", "2026-03-01T00:00:01.000Z", true],
    ["incoming before the mark, although after since", "+1", "2026-03-01T18:00:00.000Z", false],
    ["incoming at the mark", "+1", "2026-03-02T00:00:00.000Z", false],
    ["incoming after the mark", "+1", "2026-03-02T00:00:00.001Z", true],
    // Instants, not text: "…00Z" sorts after "…00.500Z" as text, and offsets name the same instant.
    ["incoming half a second after a mark written without decimals", "+3", "2026-03-03T00:00:00.500Z", true],
    ["incoming at the mark, with an offset", "+1", "2026-03-02T02:00:00+02:00", false],
    ["incoming after the mark, with +00:00", "+1", "2026-03-02T00:00:01+00:00", true],
    ["incoming at a time that reads as none", "+2", "yesterday", false],
  ])("%s", (_name, number, lastIncomingAt, expected) => {
    expect(isUnread(state, number, lastIncomingAt)).toBe(expected);
  });
});

describe("the read-state store", () => {
  it("starts fresh without writing, and writes at the first mark", () => {
    const store = createReadStore(clock);
    expect(store.get()).toEqual({ since: "2026-03-01T12:00:00.000Z", seen: {} });
    expect(localStorage.getItem(READ_STATE_KEY)).toBeNull();
    store.markSeen("+1");
    expect(JSON.parse(localStorage.getItem(READ_STATE_KEY) ?? "")).toEqual({
      since: "2026-03-01T12:00:00.000Z",
      seen: { "+1": "2026-03-01T12:00:00.000Z" },
    });
  });

  it.each([
    ["kept as it is", '{"since":"2026-01-01T00:00:00.000Z","seen":{"+1":"x"}}', { since: "2026-01-01T00:00:00.000Z", seen: { "+1": "x" } }],
    ["without seen: no marks", '{"since":"2026-01-01T00:00:00.000Z"}', { since: "2026-01-01T00:00:00.000Z", seen: {} }],
    ["empty since: fresh", '{"since":"","seen":{"+1":"x"}}', { since: "2026-03-01T12:00:00.000Z", seen: {} }],
    ["unreadable: fresh", "{not json", { since: "2026-03-01T12:00:00.000Z", seen: {} }],
  ])("reads a stored record: %s", (_name, stored, expected) => {
    localStorage.setItem(READ_STATE_KEY, stored);
    expect({ ...createReadStore(clock).get() }).toEqual(expected);
  });

  it("ignores an earlier or equal time and tells no one; a later one tells every subscriber", () => {
    const store = createReadStore(clock);
    store.markSeen("+1", "2026-03-01T10:00:00.000Z");
    const told = vi.fn();
    store.subscribe(told);
    const before = store.get();
    store.markSeen("+1", "2026-03-01T09:00:00.000Z");
    store.markSeen("+1", "2026-03-01T10:00:00.000Z");
    expect(told).not.toHaveBeenCalled();
    expect(store.get()).toBe(before);
    // The same instant written otherwise, and an earlier one without decimals, change nothing.
    store.markSeen("+1", "2026-03-01T12:00:00+02:00");
    store.markSeen("+1", "2026-03-01T09:59:59Z");
    expect(told).not.toHaveBeenCalled();
    store.markSeen("+1", "2026-03-01T11:00:00.000Z");
    expect(told).toHaveBeenCalledTimes(1);
    expect(store.get().seen["+1"]).toBe("2026-03-01T11:00:00.000Z");
  });

  it("keeps the marks in memory when storage refuses the write", () => {
    const store = createReadStore(clock);
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    try {
      store.markSeen("+1");
    } finally {
      setItem.mockRestore();
    }
    expect(isUnread(store.get(), "+1", "2026-03-01T11:59:00.000Z")).toBe(false);
  });
});
