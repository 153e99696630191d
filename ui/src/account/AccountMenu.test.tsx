import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { StartScreen } from "../start/StartScreen";
import { fakeBackend, renderWithSession } from "../test/session";

function signedInAs(user: unknown) {
  const backend = fakeBackend({
    restore: async () => "signed-in",
    request: async (method, path) => {
      if (method === "GET" && path === "/auth/me") return user;
      throw { status: 404, message: "not here", code: null };
    },
  });
  renderWithSession(<StartScreen />, backend);
  return { backend, user: userEvent.setup() };
}

describe("account menu", () => {
  it("shows the user's initials, name, e-mail and plan, without quit outside the shell", async () => {
    const { user } = signedInAs({
      id: "u1",
      email: "ana@example.com",
      firstName: "Ana",
      lastName: "Pop",
      plan: "pro",
    });
    // The name starts with what the button shows, so voice control can find it.
    const button = await screen.findByRole("button", { name: "AP, Your account" });
    expect(button).toHaveTextContent("AP");

    await user.click(button);
    const menu = await screen.findByRole("menu");
    // The heading block is no item, so it reaches screen readers as the menu's description.
    expect(menu).toHaveAccessibleDescription("Ana Pop ana@example.com Plan: Pro");
    // The screen under the open menu is out of reach, not only hidden; Escape gives it back.
    const screenRoot = document.querySelector("[data-screen=signed-in]");
    expect(screenRoot).toHaveAttribute("inert");
    expect(within(menu).getByText("Ana Pop")).toBeInTheDocument();
    expect(within(menu).getByText("ana@example.com")).toBeInTheDocument();
    expect(within(menu).getByText("Plan: Pro")).toBeInTheDocument();
    expect(within(menu).getAllByRole("menuitem").map((item) => item.textContent)).toEqual([
      "Settings",
      "Open the dashboard",
      "Sign out",
    ]);
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
    expect(screenRoot).not.toHaveAttribute("inert");
    expect(button).toHaveFocus();
    // The product's name heads the signed-in screen.
    expect(screen.getByRole("heading", { level: 1, name: "Kestrelin" })).toBeInTheDocument();
  });

  it("falls back to ? and the e-mail for a user without a name or plan", async () => {
    const { user } = signedInAs({ id: "u2", email: "nameless@example.com" });
    const button = await screen.findByRole("button", { name: "?, Your account" });
    expect(await screen.findByText("?")).toBe(button);

    await user.click(button);
    const menu = await screen.findByRole("menu");
    expect(within(menu).getAllByText("nameless@example.com")).toHaveLength(2);
    expect(within(menu).queryByText(/^Plan:/)).not.toBeInTheDocument();
  });

  it("signs out from the menu", async () => {
    const { backend, user } = signedInAs({ id: "u3", email: "ana@example.com" });
    await user.click(await screen.findByRole("button", { name: /Your account$/ }));
    await user.click(await screen.findByRole("menuitem", { name: "Sign out" }));
    expect(backend.logout).toHaveBeenCalled();
    expect(await screen.findByRole("heading", { name: "Sign in to Kestrelin" })).toBeInTheDocument();
  });
});

describe("a broken account record", () => {
  it.each([
    ["a name that is not text", { id: "u4", email: "ana@example.com", firstName: { first: "Ana" } }],
    ["no e-mail", { id: "u5", firstName: "Ana" }],
    ["a list in place of the record", [{ email: "ana@example.com" }]],
  ])("with %s leaves the screen standing and the menu without a user", async (_name, record) => {
    signedInAs(record);
    expect(await screen.findByRole("heading", { level: 1, name: "Kestrelin" })).toBeInTheDocument();
    expect(await screen.findByRole("button", { name: "Your account" })).toBeInTheDocument();
    expect(document.querySelector("[data-part-failed]")).toBeNull();
  });
});
