import { cleanup, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { setLanguage } from "../i18n";
import { getPreferences, updatePreferences } from "../preferences";
import { StartScreen } from "../start/StartScreen";
import { deferred, fakeBackend, renderWithSession, testServer } from "../test/session";

function showSignIn(backend = fakeBackend()) {
  renderWithSession(<StartScreen />, backend);
  return { backend, user: userEvent.setup() };
}

const emailField = () => screen.getByRole("textbox", { name: "Email" });
const passwordField = () => screen.getByLabelText("Password");
const signInButton = () => screen.getByRole("button", { name: "Sign in" });

afterEach(() => {
  cleanup();
  updatePreferences({ lastEmail: "" });
  setLanguage("en");
  localStorage.clear();
});

describe("SignInScreen", () => {
  it("offers the last e-mail, focused, and signs in with it trimmed", async () => {
    // The field itself drops outer white space from what is typed, but not from the state
    // that a remembered value starts it with.
    updatePreferences({ lastEmail: "  ann@example.com " });
    const { backend, user } = showSignIn();
    const email = await screen.findByRole("textbox", { name: "Email" });
    expect(email).toHaveValue("ann@example.com");
    expect(email).toHaveFocus();

    await user.type(passwordField(), " pass word ");
    await user.click(signInButton());

    expect(backend.login).toHaveBeenCalledWith("ann@example.com", " pass word ");
    expect(await screen.findByText("Choose a conversation")).toBeInTheDocument();
    expect(getPreferences().lastEmail).toBe("ann@example.com");
  });

  it("moves by Tab from the e-mail to the password, with every part in a landmark", async () => {
    const { user } = showSignIn();
    const email = await screen.findByRole("textbox", { name: "Email" });
    expect(email).toHaveFocus();
    const order = [];
    for (let step = 0; step < 4; step++) {
      await user.tab();
      const focused = document.activeElement as HTMLElement;
      order.push(focused.getAttribute("name") ?? focused.textContent);
    }
    expect(order).toEqual(["password", "Forgot your password?", "Sign in", "Create one, free"]);
    // The language choice sits in the banner, the rest in the main landmark.
    expect(screen.getByRole("banner")).toContainElement(screen.getByRole("combobox", { name: "Language" }));
    expect(screen.getByRole("main")).toContainElement(email);
  });

  it("starts with an empty field when the stored e-mail is not text", async () => {
    updatePreferences({ lastEmail: ["ann@example.com"] as unknown as string });
    const { backend, user } = showSignIn();
    const email = await screen.findByRole("textbox", { name: "Email" });
    expect(email).toHaveValue("");
    await user.type(email, "ann@example.com");
    await user.type(passwordField(), "secret");
    await user.click(signInButton());
    expect(backend.login).toHaveBeenCalledWith("ann@example.com", "secret");
  });

  it("shows the busy state while the sign-in runs", async () => {
    const answer = deferred<undefined>();
    const { user } = showSignIn(fakeBackend({ login: () => answer.promise }));
    await user.type(await screen.findByRole("textbox", { name: "Email" }), "ann@example.com");
    await user.type(passwordField(), "secret");
    await user.click(signInButton());

    const busy = screen.getByRole("button", { name: "Opening your account…" });
    expect(busy).toBeDisabled();
    answer.resolve(undefined);
    expect(await screen.findByText("Choose a conversation")).toBeInTheDocument();
  });

  const noConnection = "Couldn't connect. Check your internet and try again.";
  it.each([
    ["429", { status: 429, message: "Slow down", code: null }, "Too many attempts. Wait a minute and try again."],
    ["no answer", { status: 0, message: "dns failure", code: "NETWORK" }, noConnection],
    ["a local failure", new Error("bridge gone"), noConnection],
    ["401", { status: 401, message: "Wrong e-mail or password.", code: "BAD_LOGIN" }, "Wrong e-mail or password."],
  ])("explains a failed sign-in (%s) and keeps the form", async (_label, failure, text) => {
    updatePreferences({ lastEmail: "before@example.com" });
    const { user } = showSignIn(fakeBackend({ login: () => Promise.reject(failure) }));
    const email = await screen.findByRole("textbox", { name: "Email" });
    await user.clear(email);
    await user.type(email, "ann@example.com");
    await user.type(passwordField(), "wrong");
    await user.click(signInButton());

    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent(text);
    // The keyboard lands on the reason, not on the page: the button was disabled while busy.
    await waitFor(() => expect(alert).toHaveFocus());
    expect(emailField()).toHaveValue("ann@example.com");
    expect(passwordField()).toHaveValue("wrong");
    expect(signInButton()).toBeEnabled();
    expect(getPreferences().lastEmail).toBe("before@example.com");
  });

  it("clears the last error when the form is sent again", async () => {
    const { backend, user } = showSignIn(
      fakeBackend({ login: () => Promise.reject({ status: 429, message: "", code: null }) }),
    );
    await user.type(await screen.findByRole("textbox", { name: "Email" }), "ann@example.com");
    await user.type(passwordField(), "secret");
    await user.click(signInButton());
    await screen.findByRole("alert");

    const answer = deferred<undefined>();
    backend.login.mockReturnValueOnce(answer.promise);
    await user.click(signInButton());
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    answer.resolve(undefined);
    expect(await screen.findByText("Choose a conversation")).toBeInTheDocument();
  });

  it.each([
    [false, true],
    [true, false],
  ])("with isProduction %s shows the test-server note: %s", async (isProduction, shown) => {
    showSignIn(fakeBackend({ serverInfo: async () => ({ ...testServer, isProduction }) }));
    await screen.findByRole("textbox", { name: "Email" });
    const note = screen.queryByText("Test server: https://api.example.test");
    expect(note !== null).toBe(shown);
  });

  it("switches the language from its drop-down list", async () => {
    const { user } = showSignIn();
    const language = await screen.findByRole("combobox", { name: "Language" });
    expect(language).toHaveValue("en");
    await user.selectOptions(language, "Română");
    expect(screen.getByRole("heading", { name: "Intră în contul Kestrelin" })).toBeInTheDocument();
    expect(document.documentElement.lang).toBe("ro");
  });

  it("opens the dashboard's pages in the browser", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const { user } = showSignIn();
    await user.click(await screen.findByRole("button", { name: "Forgot your password?" }));
    await user.click(screen.getByRole("button", { name: "Create one, free" }));
    await waitFor(() => expect(open).toHaveBeenCalledTimes(2));
    expect(open.mock.calls.map((call) => call[0])).toEqual([
      `${__DASHBOARD_URL__}/forgot-password`,
      `${__DASHBOARD_URL__}/register`,
    ]);
    open.mockRestore();
  });
});
