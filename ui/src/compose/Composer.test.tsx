import { fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import "../i18n";
import type { Phone } from "../phones/api/phones";
import type { Message } from "../conversations/types";
import { SendError } from "../live/sendError";
import type { SendRequest, SendResult } from "../live/types";
import { fakeBackend, renderWithSession } from "../test/session";
import { SignedIn } from "../test/signedIn";
import { Composer } from "./Composer";

const live = vi.hoisted(() => ({
  send: vi.fn<(request: SendRequest) => Promise<SendResult>>(),
}));
vi.mock("../live/LiveProvider", () => ({
  LiveProvider: ({ children }: { children: ReactNode }) => children,
  useLive: () => ({ state: "online", send: live.send, setActiveThread: () => {} }),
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

function renderComposer(devices: Phone[], texts: Message[] = []) {
  const backend = fakeBackend({
    restore: async () => "signed-in",
    request: async (_method, path) => (path === "/devices" ? { devices } : null),
  });
  return renderWithSession(
    <SignedIn>
      <Composer number={NUMBER} texts={texts} />
    </SignedIn>,
    backend,
  );
}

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
});
