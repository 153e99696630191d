import { act, render, screen } from "@testing-library/react";

const KEY = "kestrelin-prefs";
const defaults = { notify: true, notifyShowsText: true, closeToTray: true, lastEmail: "" };

// The record is read once when the module starts, so each case loads a fresh copy.
async function start(stored?: string) {
  if (stored !== undefined) localStorage.setItem(KEY, stored);
  vi.resetModules();
  return import("./index");
}

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("preferences at start", () => {
  it.each([
    ["nothing stored", undefined, defaults],
    ["one member", '{"notify":false}', { ...defaults, notify: false }],
    ["not JSON", "{notify: false", defaults],
    ["JSON that is not an object", "[false]", defaults],
    ["JSON null", "null", defaults],
    [
      "wrong types and unknown members",
      '{"notify":"no","lastEmail":7,"density":"compact"}',
      { ...defaults, notify: "no", lastEmail: 7, density: "compact" },
    ],
  ])("%s", async (_label, stored, expected) => {
    const { getPreferences } = await start(stored);
    expect(getPreferences()).toEqual(expected);
  });

  it("uses the defaults when storage cannot be read", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    const { getPreferences } = await start();
    expect(getPreferences()).toEqual(defaults);
  });
});

describe("updatePreferences", () => {
  it("changes only the given members, keeps unknown ones and writes the record back", async () => {
    const { getPreferences, updatePreferences } = await start('{"notify":false,"density":"compact"}');
    const before = getPreferences();
    expect(getPreferences()).toBe(before);

    updatePreferences({ lastEmail: "ana@example.ro" });

    const after = getPreferences();
    expect(after).not.toBe(before);
    expect(after).toEqual({ ...defaults, notify: false, lastEmail: "ana@example.ro", density: "compact" });
    expect(JSON.parse(localStorage.getItem(KEY) ?? "")).toEqual(after);
  });

  it("tells the listeners in subscription order, each subscription separately", async () => {
    const { subscribePreferences, updatePreferences } = await start();
    const calls: string[] = [];
    const first = () => calls.push("first");
    subscribePreferences(first);
    const stopSecond = subscribePreferences(() => calls.push("second"));
    const stopFirstAgain = subscribePreferences(first);

    updatePreferences({ notify: false });
    stopSecond();
    stopFirstAgain();
    updatePreferences({ notify: true });

    expect(calls).toEqual(["first", "second", "first", "first"]);
  });

  it("keeps the change for this run when storage refuses the write", async () => {
    const { getPreferences, subscribePreferences, updatePreferences } = await start();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const listener = vi.fn();
    subscribePreferences(listener);

    expect(() => updatePreferences({ closeToTray: false })).not.toThrow();
    expect(getPreferences().closeToTray).toBe(false);
    expect(listener).toHaveBeenCalledTimes(1);
  });
});

describe("usePreferences", () => {
  it("redraws every reader after a change", async () => {
    const { updatePreferences, usePreferences } = await start();
    function NotifyState({ label }: { label: string }) {
      const { notify, closeToTray } = usePreferences();
      return <p>{`${label}: ${String(notify)} ${String(closeToTray)}`}</p>;
    }
    render(
      <>
        <NotifyState label="header" />
        <NotifyState label="dialog" />
      </>,
    );

    act(() => updatePreferences({ notify: false }));

    expect(screen.getByText("header: false true")).toBeInTheDocument();
    expect(screen.getByText("dialog: false true")).toBeInTheDocument();
  });
});
