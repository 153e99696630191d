import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { loadBackend, NOT_IN_SHELL_MESSAGE } from "../session/backend";
import { deferred, fakeBackend, renderWithSession } from "../test/session";
import { StartScreen } from "./StartScreen";

describe("StartScreen", () => {
  it("shows the loading text, then the sign-in screen", async () => {
    renderWithSession(<StartScreen />, fakeBackend());
    expect(screen.getByText("Opening Kestrelin…")).toBeInTheDocument();
    expect(await screen.findByRole("heading", { name: "Sign in to Kestrelin" })).toBeInTheDocument();
  });

  it("offers to try again while unreachable, without going back to the loading text", async () => {
    const backend = fakeBackend({
      restore: () => Promise.reject({ status: 0, message: "offline", code: "NETWORK" }),
    });
    renderWithSession(<StartScreen />, backend);
    const live = screen.getByRole("status");
    expect(live).toHaveTextContent("Opening Kestrelin…");
    // The same live region takes the new state, so it is announced, with its title as a heading.
    const title = await screen.findByRole("heading", { level: 1, name: "Can't reach Kestrelin right now" });
    expect(screen.getByRole("status")).toBe(live);
    expect(live).toContainElement(title);
    expect(live).toHaveTextContent(/You're still signed in/);
    expect(live).not.toContainElement(screen.getByRole("button", { name: "Try again" }));

    const answer = deferred<"signed-in" | "signed-out">();
    backend.restore.mockReturnValueOnce(answer.promise);
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(backend.restore).toHaveBeenCalledTimes(2));
    expect(screen.queryByText("Opening Kestrelin…")).not.toBeInTheDocument();
    expect(screen.getByText("Can't reach Kestrelin right now")).toBeInTheDocument();

    // The conversations' code came in while the session was restored: the signed-in screen
    // follows at once, with no loading text drawn between the two.
    await import("../messaging/MessagingScreen");
    await new Promise((resolve) => setTimeout(resolve, 0));
    const drawn: string[] = [];
    const observer = new MutationObserver(() => drawn.push(document.body.textContent ?? ""));
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    answer.resolve("signed-in");
    expect(await screen.findByText("Choose a conversation")).toBeInTheDocument();
    observer.disconnect();
    expect(drawn.filter((text) => text.includes("Opening Kestrelin…"))).toEqual([]);
  });

  it("is broken in an ordinary browser, with the reason and no button", async () => {
    renderWithSession(<StartScreen />, loadBackend);
    const live = screen.getByRole("status");
    const title = await screen.findByRole("heading", { level: 1, name: "Kestrelin couldn't start" });
    expect(live).toContainElement(title);
    expect(live).toHaveTextContent(NOT_IN_SHELL_MESSAGE);
    expect(NOT_IN_SHELL_MESSAGE).toMatch(/^This page runs inside the Kestrelin desktop app\. /);
    expect(screen.queryByRole("button")).not.toBeInTheDocument();
  });
});
