import { act, render } from "@testing-library/react";
import { setLanguage } from "../i18n";
import { updatePreferences } from "../preferences";
import { invokeCommand } from "../shell/bridge";
import { TrayPrefsSync } from "./TrayPrefsSync";

vi.mock("../shell/bridge", () => ({ isNativeShell: true, invokeCommand: vi.fn() }));

const invoke = vi.mocked(invokeCommand);

afterEach(() => {
  act(() => {
    setLanguage("en");
    updatePreferences({ closeToTray: true });
  });
  invoke.mockReset();
});

describe("TrayPrefsSync", () => {
  it("sends the labels and the flag at start, and again when they change", () => {
    invoke.mockResolvedValue(null);
    render(<TrayPrefsSync />);
    expect(invoke.mock.calls).toEqual([
      ["tray_labels", { open: "Open Kestrelin", quit: "Quit" }],
      ["set_close_to_tray", { enabled: true }],
    ]);

    invoke.mockClear();
    act(() => setLanguage("ro"));
    expect(invoke.mock.calls).toEqual([["tray_labels", { open: "Deschide Kestrelin", quit: "Închide" }]]);

    invoke.mockClear();
    act(() => updatePreferences({ closeToTray: false }));
    expect(invoke.mock.calls).toEqual([["set_close_to_tray", { enabled: false }]]);
  });

  it("ignores failing commands", async () => {
    invoke.mockRejectedValue("unknown command: tray_labels");
    render(<TrayPrefsSync />);
    await act(async () => {});
    expect(invoke).toHaveBeenCalledTimes(2);
  });
});
