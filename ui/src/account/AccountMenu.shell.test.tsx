import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import "../i18n";
import { invokeCommand, openExternal } from "../shell/bridge";
import { fakeBackend, renderWithSession } from "../test/session";
import { AccountMenu } from "./AccountMenu";

vi.mock("../shell/bridge", () => ({
  isNativeShell: true,
  invokeCommand: vi.fn(async () => null),
  openExternal: vi.fn(async () => {}),
}));

async function openMenu(onOpenSettings = vi.fn()) {
  const backend = fakeBackend({
    restore: async () => "signed-in",
    request: async () => ({ id: "u1", email: "ana@example.com" }),
  });
  renderWithSession(<AccountMenu onOpenSettings={onOpenSettings} />, backend);
  const user = userEvent.setup();
  await user.click(await screen.findByRole("button", { name: /Your account$/ }));
  return { user, menu: await screen.findByRole("menu") };
}

describe("account menu inside the desktop shell", () => {
  it("ends with the quit item, which quits the program", async () => {
    const { user, menu } = await openMenu();
    const items = within(menu).getAllByRole("menuitem");
    expect(items.at(-1)).toHaveTextContent("Quit Kestrelin");
    await user.click(within(menu).getByRole("menuitem", { name: "Quit Kestrelin" }));
    expect(invokeCommand).toHaveBeenCalledWith("quit_app");
  });

  it("opens the dashboard and the settings", async () => {
    const onOpenSettings = vi.fn();
    const first = await openMenu(onOpenSettings);
    await first.user.click(within(first.menu).getByRole("menuitem", { name: "Open the dashboard" }));
    expect(openExternal).toHaveBeenCalledWith(__DASHBOARD_URL__);

    await first.user.click(screen.getByRole("button", { name: /Your account$/ }));
    await first.user.click(await screen.findByRole("menuitem", { name: "Settings" }));
    expect(onOpenSettings).toHaveBeenCalledTimes(1);
  });
});
