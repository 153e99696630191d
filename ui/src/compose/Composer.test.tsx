import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useEffect, useState, type ReactNode } from "react";
import "../i18n";
import type { Phone } from "../phones/api/phones";
import type { Message } from "../conversations/types";
import { SendError } from "../live/sendError";
import type { SendRequest, SendResult } from "../live/types";
import { fakeBackend, renderWithSession } from "../test/session";
import { SignedIn } from "../test/signedIn";
import { Composer } from "./Composer";
import { ReplyDraftsProvider } from "./replyDrafts";

const live = vi.hoisted(() => ({
  send: vi.fn<(request: SendRequest) => Promise<SendResult>>(),
}));
vi.mock("../live/LiveProvider", () => ({
  LiveProvider: ({ children }: { children: ReactNode }) => children,
  useLive: () => ({ state: "online", send: live.send, setActiveThread: () => {}, refreshTexts: () => {} }),
}));

const toasts = vi.hoisted(() => ({ plain: vi.fn(), warning: vi.fn(), error: vi.fn() }));
vi.mock("sonner", () => ({
  toast: Object.assign(toasts.plain, { warning: toasts.warning, error: toasts.error }),
}));

const NUMBER = "+14155550123";

function phone(id: string, extra: Partial<Phone> = {}): Phone {
  return {
    id,
    clientId: `c-${id}`,
    name: `Phone ${id}`,
    isDefault: false,
    isOnline: true,
    dashboardAccess: true,
    isOwner: true,
    hasPublicKey: true,
    e2eVersion: 2,
    ...extra,
  };
}

function incoming(deviceId: string, subscriptionId: number): Message {
  return {
    id: `in-${deviceId}`,
    type: "incoming",
    status: "received",
    phoneNumber: NUMBER,
    message: "hello",
    isE2EEncrypted: false,
    deviceId,
    subscriptionId,
    createdAt: "2026-12-15T10:00:00.000Z",
  };
}

function renderComposer(devices: Phone[], texts: Message[] = [], keyRequest = async (): Promise<unknown> => null) {
  const backend = fakeBackend({
    restore: async () => "signed-in",
    request: async (_method, path) => (path === "/devices" ? { devices } : keyRequest()),
  });
  return renderWithSession(
    <SignedIn>
      <ReplyDraftsProvider>
        <Composer number={NUMBER} texts={texts} />
      </ReplyDraftsProvider>
    </SignedIn>,
    backend,
  );
}

let showNumber: (number: string) => void = () => {};

/** The signed-in screen's way of showing one conversation at a time, each with its own box. */
function Switcher() {
  const [number, setNumber] = useState("+1001");
  useEffect(() => {
    showNumber = setNumber;
  }, []);
  return <Composer key={number} number={number} texts={[]} />;
}

function renderSwitcher(devices: Phone[]) {
  const backend = fakeBackend({
    restore: async () => "signed-in",
    request: async (_method, path) => (path === "/devices" ? { devices } : null),
  });
  renderWithSession(
    <SignedIn>
      <ReplyDraftsProvider>
        <Switcher />
      </ReplyDraftsProvider>
    </SignedIn>,
    backend,
  );
  return { show: (number: string) => act(() => showNumber(number)) };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const allToasts = () => Object.entries(toasts).flatMap(([name, mock]) => mock.mock.calls.map((args) => [name, args[0]]));

const field = () => screen.findByRole("textbox", { name: "Message" });

beforeEach(() => {
  live.send.mockReset();
  for (const mock of Object.values(toasts)) mock.mockReset();
});

describe("Composer", { timeout: 20_000 }, () => {
  it("sends the trimmed text on Enter, adds a line on Shift+Enter and leaves a composing Enter alone", async () => {
    live.send.mockResolvedValue({ outcome: "sent" });
    renderComposer([phone("p1")]);
    const box = await field();
    await screen.findByText("Phone p1");
    expect(screen.getByText("Enter sends, Shift+Enter adds a line")).toBeInTheDocument();

    await userEvent.type(box, "  Hi{Shift>}{Enter}{/Shift}there ");
    expect(box).toHaveValue("  Hi\nthere ");
    expect(screen.getByText("11 characters, one SMS")).toBeInTheDocument();

    fireEvent.keyDown(box, { key: "Enter", isComposing: true });
    fireEvent.keyDown(box, { key: "Enter", keyCode: 229 });
    expect(live.send).not.toHaveBeenCalled();

    await userEvent.type(box, "{Enter}");
    await waitFor(() => expect(box).toHaveValue(""));
    expect(live.send).toHaveBeenCalledTimes(1);
    expect(live.send.mock.calls[0]?.[0]).toEqual({ deviceId: "p1", phoneNumber: NUMBER, message: "Hi\nthere" });
    expect(Object.values(toasts).every((mock) => mock.mock.calls.length === 0)).toBe(true);
    await waitFor(() => expect(box).toHaveFocus());
  });

  it.each([
    ["queued", { outcome: "queued" }, "plain", "The phone is disconnected. The text goes out as soon as it's back, for up to 3 days.", ""],
    ["no answer", { outcome: "no-answer" }, "warning", "No answer from Kestrelin yet. Check the conversation before sending again.", ""],
    ["unlinked", new SendError("unlinked", true), "error", "Your phone turned off access for the dashboard. Turn it back on in the Kestrelin app (Connections).", "Hello"],
    ["not connected", new SendError("not-connected"), "error", "Not connected to Kestrelin. Check your internet connection and try again.", "Hello"],
    ["refused with a message", new SendError("Daily limit reached"), "error", "Daily limit reached", "Hello"],
    ["failed", new SendError("failed"), "error", "The text didn't reach your phone. Try again.", "Hello"],
  ] as const)("%s: one toast, and the text kept or cleared", async (_name, answer, kind, message, left) => {
    if (answer instanceof Error) live.send.mockRejectedValue(answer);
    else live.send.mockResolvedValue(answer);
    renderComposer([phone("p1")]);
    const box = await field();
    await screen.findByText("Phone p1");
    await userEvent.type(box, "Hello{Enter}");
    await waitFor(() => expect(box).toBeEnabled());
    await waitFor(() => expect(box).toHaveValue(left));
    const calls = Object.entries(toasts).flatMap(([name, mock]) => mock.mock.calls.map((args) => [name, args[0]]));
    expect(calls).toEqual([[kind, message]]);
  });

  it("answers from SIM 2 through the phone of the newest incoming text, and from none through another", async () => {
    live.send.mockResolvedValue({ outcome: "sent" });
    renderComposer([phone("p1", { isDefault: true }), phone("p2")], [incoming("p2", 2)]);
    const box = await field();
    const picker = await screen.findByRole("combobox", { name: "From" });
    expect(picker).toHaveValue("p2");
    expect(screen.getByRole("option", { name: "Phone p2 · Connected" })).toBeInTheDocument();

    await userEvent.type(box, "one{Enter}");
    await waitFor(() => expect(live.send).toHaveBeenCalledTimes(1));
    expect(live.send.mock.calls[0]?.[0].subscriptionId).toBe(2);

    await userEvent.selectOptions(picker, "p1");
    await waitFor(() => expect(box).toBeEnabled());
    await userEvent.type(box, "two{Enter}");
    await waitFor(() => expect(live.send).toHaveBeenCalledTimes(2));
    expect(live.send.mock.calls[1]?.[0]).not.toHaveProperty("subscriptionId");
  });

  it.each([
    ["a shared phone", phone("p1", { isOwner: false }), "You can encrypt only for your own phones. This one is linked through another account."],
    ["an old app", phone("p1", { e2eVersion: undefined }), "Encryption needs Kestrelin 1.0.8 or newer on your phone."],
  ])("keeps the seal off and disabled for %s, saying why", async (_name, device, why) => {
    live.send.mockResolvedValue({ outcome: "sent" });
    renderComposer([device]);
    const toggle = await screen.findByRole("button", { name: "Encrypt for my phone" });
    await waitFor(() => expect(toggle).toBeDisabled());
    expect(toggle).toHaveAttribute("aria-pressed", "false");
    expect(screen.getByTestId("encrypt-hint")).toHaveAttribute("data-hint", why);
    await userEvent.type(await field(), "plain{Enter}");
    await waitFor(() => expect(live.send).toHaveBeenCalledTimes(1));
    expect(live.send.mock.calls[0]?.[0].message).toBe("plain");
  });

  it("shows the link-a-phone notice when no phone can send", async () => {
    renderComposer([phone("p1", { dashboardAccess: false }), phone("p2", { sealedOnly: true })]);
    expect(
      await screen.findByText("Link a phone first: install Kestrelin on your Android phone and sign in with this account."),
    ).toBeInTheDocument();
    expect(screen.queryByRole("textbox")).not.toBeInTheDocument();
  });

  it("keeps each conversation's draft, and a failed reply in its own box even after switching away during the send", async () => {
    const answer = deferred<SendResult>();
    live.send.mockReturnValueOnce(answer.promise);
    const { show } = renderSwitcher([phone("p1")]);
    await screen.findByText("Phone p1");
    await userEvent.type(await field(), "to A{Enter}");
    await waitFor(() => expect(live.send).toHaveBeenCalledTimes(1));

    // Another conversation while A's text is on its way: typing works, a second send does not.
    show("+1002");
    const boxB = await field();
    await waitFor(() => expect(boxB).toBeEnabled());
    expect(boxB).toHaveValue("");
    await userEvent.type(boxB, "to B{Enter}");
    expect(screen.getByRole("button", { name: "Send" })).toBeDisabled();
    expect(live.send).toHaveBeenCalledTimes(1);

    answer.reject(new SendError("failed"));
    await waitFor(() => expect(allToasts()).toEqual([["error", "The text didn't reach your phone. Try again."]]));
    expect(boxB).toHaveValue("to B");

    show("+1001");
    expect(await field()).toHaveValue("to A");
    show("+1002");
    expect(await field()).toHaveValue("to B");
  });

  it("clears only the box that sent when a reply succeeds after a switch", async () => {
    const answer = deferred<SendResult>();
    live.send.mockReturnValueOnce(answer.promise);
    const { show } = renderSwitcher([phone("p1")]);
    await screen.findByText("Phone p1");
    await userEvent.type(await field(), "to A{Enter}");
    await waitFor(() => expect(live.send).toHaveBeenCalledTimes(1));
    show("+1002");
    await userEvent.type(await field(), "draft B");
    answer.resolve({ outcome: "sent" });
    await waitFor(() => expect(screen.getByRole("button", { name: "Send" })).toBeEnabled());
    expect(await field()).toHaveValue("draft B");
    show("+1001");
    expect(await field()).toHaveValue("");
    expect(allToasts()).toEqual([]);
  });

  it("never sends readable a text the user asked to seal once the phone can no longer take sealed texts", async () => {
    // The list says the phone can take sealed texts; its record fetched at the send says it has no key any more.
    renderComposer([phone("p1")], [], async () => phone("p1", { hasPublicKey: false, publicKey: null }));
    const toggle = await screen.findByRole("button", { name: "Encrypt for my phone" });
    await waitFor(() => expect(toggle).toBeEnabled());
    await userEvent.click(toggle);
    expect(toggle).toHaveAttribute("aria-pressed", "true");
    await userEvent.type(await field(), "secret{Enter}");
    await waitFor(() => expect(toasts.error).toHaveBeenCalledTimes(1));
    expect(toasts.error).toHaveBeenCalledWith(
      "Not sent: this text was to be encrypted, but the phone can no longer take encrypted texts. Turn encryption off to send it readable.",
    );
    expect(live.send).not.toHaveBeenCalled();
    await waitFor(() => expect(screen.getByRole("textbox", { name: "Message" })).toBeEnabled());
    expect(await field()).toHaveValue("secret");
  });
});
