import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Toaster } from "sonner";
import { setLanguage } from "../i18n";
import { getPreferences, updatePreferences } from "../preferences";
import * as commands from "../shell/commands";
import * as updates from "../shell/updates";
import { StartScreen } from "../start/StartScreen";
import { ThemeProvider } from "../theme";
import { fakeBackend, renderWithSession, testServer } from "../test/session";

vi.mock("../shell/bridge", async (original) => ({
  ...(await original<typeof import("../shell/bridge")>()),
  isNativeShell: true,
}));
vi.mock("../shell/updates", () => ({
  getUpdateState: vi.fn(),
  checkForUpdate: vi.fn(),
  installUpdate: vi.fn(),
  onUpdateReady: vi.fn(async () => () => {}),
  getAutostart: vi.fn(),
  setAutostart: vi.fn(),
}));

vi.mock("../shell/commands", async (original) => ({
  ...(await original<typeof import("../shell/commands")>()),
  getTrayAvailable: vi.fn(),
  onTrayAvailable: vi.fn(),
}));

const mocked = vi.mocked(updates);
const trayMock = vi.mocked(commands);

afterEach(() => {
  act(() => {
    setLanguage("en");
    updatePreferences({ notify: true, notifyShowsText: true, closeToTray: true });
  });
  vi.clearAllMocks();
});

async function openSettings(server = testServer) {
  const backend = fakeBackend({
    serverInfo: async () => server,
    restore: async () => "signed-in",
    request: async (_method: string, path: string) => {
      if (path.startsWith("/messages")) return { data: [], hasMore: false, page: 1 };
      if (path.startsWith("/devices")) return { devices: [] };
      return { id: "u1", email: "ana@example.com", plan: "pro" };
    },
  });
  renderWithSession(
    <ThemeProvider>
      <StartScreen />
      <Toaster />
    </ThemeProvider>,
    backend,
  );
  const user = userEvent.setup();
  await user.click(await screen.findByRole("button", { name: "Settings" }));
  const dialog = await screen.findByRole("dialog", { name: "Settings" });
  return { user, dialog };
}

// Each test goes through the whole start-up to the signed-in screen first.
describe("settings dialog", { timeout: 30_000 }, () => {
  beforeEach(() => {
    mocked.getAutostart.mockResolvedValue(false);
    mocked.getUpdateState.mockResolvedValue({ enabled: true, ready: null });
    trayMock.getTrayAvailable.mockResolvedValue(true);
    trayMock.onTrayAvailable.mockResolvedValue(() => {});
  });

  it("lists the rows in order with the footer's version and test-server note", async () => {
    const { dialog } = await openSettings({ ...testServer, isProduction: false });
    // The title is given again as the description, for assistive technology only.
    expect(dialog).toHaveAccessibleDescription("Settings");
    const rows = [...dialog.querySelectorAll("[data-setting]")].map((row) =>
      row.getAttribute("data-setting"),
    );
    expect(rows).toEqual([
      "settings-language",
      "settings-theme",
      "settings-autostart",
      "settings-tray",
      "settings-notify",
      "settings-notify-text",
      "settings-contacts",
    ]);
    expect(within(dialog).getByTestId("settings-footer")).toHaveTextContent(
      "Kestrelin 1.2.3 · Test server: https://api.example.test",
    );
    expect(await within(dialog).findByText("ana@example.com")).toBeInTheDocument();
    expect(within(dialog).getByText("Plan: Pro")).toBeInTheDocument();
  });

  it("is one Tab stop per choice, chosen with the arrow keys, and Escape gives the focus back", async () => {
    const { user, dialog } = await openSettings();
    const language = within(dialog).getByRole("radiogroup", { name: "Language" });
    const english = within(language).getByRole("radio", { name: "English" });
    english.focus();
    // Held down, as a person's key is while the focus moves.
    await user.keyboard("{ArrowRight>}");
    expect(within(language).getByRole("radio", { name: "Română" })).toHaveFocus();
    await user.keyboard("{/ArrowRight}");
    expect(document.documentElement.lang).toBe("ro");
    // The next Tab leaves the group for the appearance choice, at its chosen option.
    await user.tab();
    expect(document.activeElement).toHaveAttribute("aria-checked", "true");
    expect(within(dialog).getByRole("radiogroup", { name: "Aspect" })).toContainElement(document.activeElement as HTMLElement);
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole("button", { name: "Setări" })).toHaveFocus());
  });

  it("disables the text switch while notifications are off and brings the choice back", async () => {
    const { user, dialog } = await openSettings();
    const notify = within(dialog).getByRole("switch", { name: "Notifications" });
    const showText = within(dialog).getByRole("switch", { name: "Show the text in the notification" });
    await user.click(notify);
    expect(showText).toBeDisabled();
    expect(showText).toHaveAttribute("aria-checked", "false");
    expect(getPreferences().notifyShowsText).toBe(true);
    await user.click(notify);
    expect(showText).toBeEnabled();
    expect(showText).toHaveAttribute("aria-checked", "true");
  });

  it("keeps the autostart switch and shows a toast when changing it fails", async () => {
    mocked.setAutostart.mockRejectedValue("no");
    const { user, dialog } = await openSettings();
    const autostart = within(dialog).getByRole("switch", { name: "Start with the computer" });
    await vi.waitFor(() => expect(autostart).toBeEnabled());
    await user.click(autostart);
    expect(await screen.findByText("The setting couldn't be changed.")).toBeInTheDocument();
    expect(autostart).toHaveAttribute("aria-checked", "false");
  });

  it("offers the store's own setting in a store build", async () => {
    const { dialog } = await openSettings({ ...testServer, store: true });
    expect(within(dialog).getByText(/Microsoft Store/)).toBeInTheDocument();
    expect(within(dialog).queryByRole("switch", { name: "Start with the computer" })).toBeNull();
  });

  it("checks for updates: up to date until closed, then the restart button", async () => {
    mocked.checkForUpdate.mockResolvedValueOnce({ enabled: true, ready: null });
    const { user, dialog } = await openSettings();
    await user.click(await within(dialog).findByRole("button", { name: "Check for updates" }));
    expect(await within(dialog).findByText("You have the latest version.")).toBeInTheDocument();

    await user.keyboard("{Escape}");
    await user.click(screen.getByRole("button", { name: "Settings" }));
    const again = await screen.findByRole("dialog", { name: "Settings" });
    await within(again).findByRole("button", { name: "Check for updates" });
    expect(within(again).queryByText("You have the latest version.")).toBeNull();

    mocked.checkForUpdate.mockResolvedValueOnce({ enabled: true, ready: "1.3.0" });
    mocked.installUpdate.mockRejectedValueOnce("failed");
    await user.click(within(again).getByRole("button", { name: "Check for updates" }));
    const restart = await within(again).findByRole("button", { name: "Restart to update to 1.3.0" });
    await user.click(restart);
    expect(await screen.findByText(/The update couldn't be installed/)).toBeInTheDocument();
    expect(restart).toBeInTheDocument();
  });

  it("shows a toast when a check fails and keeps the check button", async () => {
    mocked.checkForUpdate.mockRejectedValueOnce("offline");
    const { user, dialog } = await openSettings();
    await user.click(await within(dialog).findByRole("button", { name: "Check for updates" }));
    expect(await screen.findByText("Couldn't check for updates. Try again later.")).toBeInTheDocument();
    expect(await within(dialog).findByRole("button", { name: "Check for updates" })).toBeEnabled();
  });

  it("notes on the tray row exactly while the desktop shows no tray icons", async () => {
    let tell: (available: boolean) => void = () => {};
    const unsubscribe = vi.fn();
    trayMock.onTrayAvailable.mockImplementation(async (listener) => {
      tell = listener;
      return unsubscribe;
    });
    trayMock.getTrayAvailable.mockResolvedValue(false);
    const { user, dialog } = await openSettings();
    const row = dialog.querySelector("[data-setting=settings-tray]") as HTMLElement;
    const note = await within(row).findByRole("note");
    expect(note).toHaveTextContent(/^This desktop shows no tray icons\. .* from the launcher/);
    act(() => tell(true));
    expect(within(row).queryByRole("note")).toBeNull();
    act(() => tell(false));
    expect(within(row).getByRole("note")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(unsubscribe).toHaveBeenCalledTimes(1);
  });

  it("takes a change heard before the first answer over that answer", async () => {
    trayMock.onTrayAvailable.mockImplementation(async (listener) => {
      listener(true);
      return () => {};
    });
    trayMock.getTrayAvailable.mockResolvedValue(false);
    const { dialog } = await openSettings();
    await vi.waitFor(() => expect(trayMock.getTrayAvailable).toHaveBeenCalled());
    await act(async () => {});
    const row = dialog.querySelector("[data-setting=settings-tray]") as HTMLElement;
    expect(within(row).queryByRole("note")).toBeNull();
  });
});
