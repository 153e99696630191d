import { act, fireEvent, renderHook, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useEffect, useState, type ReactNode } from "react";
import "../i18n";
import type { Phone } from "../phones/api/phones";
import { SendError } from "../live/sendError";
import type { SendRequest, SendResult } from "../live/types";
import { fakeBackend, renderWithSession } from "../test/session";
import { SignedIn } from "../test/signedIn";
import { NewTextDialog } from "./NewTextDialog";
import { useNewTextShortcut } from "./useNewTextShortcut";

const live = vi.hoisted(() => ({ send: vi.fn<(request: SendRequest) => Promise<SendResult>>() }));
vi.mock("../live/LiveProvider", () => ({
  LiveProvider: ({ children }: { children: ReactNode }) => children,
  useLive: () => ({ state: "online", send: live.send, setActiveThread: () => {}, refreshTexts: () => {} }),
}));

const toasts = vi.hoisted(() => ({ plain: vi.fn(), warning: vi.fn(), error: vi.fn() }));
vi.mock("sonner", () => ({
  toast: Object.assign(toasts.plain, { warning: toasts.warning, error: toasts.error }),
}));

const contacts = vi.hoisted(() => ({ search: vi.fn(async (_query: string) => [] as { name: string; number: string }[]) }));
vi.mock("../shell/contacts", async (original) => ({
  ...(await original<typeof import("../shell/contacts")>()),
  searchContacts: contacts.search,
}));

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

function renderDialog(devices: Phone[]) {
  const onOpenChange = vi.fn();
  const onSent = vi.fn();
  const backend = fakeBackend({ restore: async () => "signed-in", request: async () => ({ devices }) });
  renderWithSession(
    <SignedIn>
      <NewTextDialog open onOpenChange={onOpenChange} onSent={onSent} />
    </SignedIn>,
    backend,
  );
  return { onOpenChange, onSent };
}

let setOpen: (open: boolean) => void = () => {};

/** The dialog as the signed-in screen holds it: opened and closed from outside. */
function Host({ onSent }: { onSent(number: string): void }) {
  const [open, changeOpen] = useState(true);
  useEffect(() => {
    setOpen = changeOpen;
  }, []);
  return <NewTextDialog open={open} onOpenChange={changeOpen} onSent={onSent} />;
}

function renderHosted(devices: Phone[]) {
  const onSent = vi.fn();
  const backend = fakeBackend({ restore: async () => "signed-in", request: async () => ({ devices }) });
  renderWithSession(
    <SignedIn>
      <Host onSent={onSent} />
    </SignedIn>,
    backend,
  );
  return { onSent, open: (open: boolean) => act(() => setOpen(open)) };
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

async function typeAndSend(number: string, text: string) {
  await userEvent.type(await screen.findByRole("combobox", { name: "Phone number" }), number);
  await userEvent.type(screen.getByRole("textbox", { name: "Message" }), text);
  await waitFor(() => expect(screen.getByRole("button", { name: "Send" })).toBeEnabled());
  await userEvent.click(screen.getByRole("button", { name: "Send" }));
}

// The test DOM has no layout; the switch only measures itself.
class NoResizeObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}
beforeAll(() => vi.stubGlobal("ResizeObserver", globalThis.ResizeObserver ?? NoResizeObserver));
afterAll(() => vi.unstubAllGlobals());
beforeEach(() => {
  live.send.mockReset();
  toasts.error.mockReset();
});

describe("NewTextDialog", { timeout: 20_000 }, () => {
  it("sends to the normalised number from the main phone with no SIM, then hands the number on", async () => {
    live.send.mockResolvedValue({ outcome: "sent" });
    const { onOpenChange, onSent } = renderDialog([phone("p1"), phone("p2", { isDefault: true })]);
    const number = await screen.findByRole("combobox", { name: "Phone number" });
    expect(number).toHaveFocus();
    expect(await screen.findByRole("combobox", { name: "From" })).toHaveValue("p2");
    expect(screen.getByText("It costs one SMS on your phone's plan.")).toBeInTheDocument();
    await userEvent.type(number, " +1 (415) 555-0123 ");
    await userEvent.type(screen.getByRole("textbox", { name: "Message" }), " Hello there ");
    expect(screen.getByText("13 characters, one SMS")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(onSent).toHaveBeenCalledWith("+14155550123"));
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(live.send.mock.calls).toEqual([[{ deviceId: "p2", phoneNumber: "+14155550123", message: "Hello there" }]]);
  });

  it("keeps the dialog and what was typed when the send fails, and refuses a number without digits", async () => {
    live.send.mockRejectedValue(new SendError("not-connected"));
    const { onSent } = renderDialog([phone("p1")]);
    const number = await screen.findByRole("combobox", { name: "Phone number" });
    const message = screen.getByRole("textbox", { name: "Message" });
    await userEvent.type(number, "+");
    await userEvent.type(message, "Hi");
    await waitFor(() => expect(screen.getByRole("button", { name: "Send" })).toBeEnabled());
    await userEvent.click(screen.getByRole("button", { name: "Send" }));
    expect(live.send).not.toHaveBeenCalled();

    await userEvent.type(number, "40721000000");
    await userEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(live.send).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(screen.getByRole("button", { name: "Send" })).toBeEnabled());
    expect(onSent).not.toHaveBeenCalled();
    expect(number).toHaveValue("+40721000000");
    expect(message).toHaveValue("Hi");
    expect(toasts.error).toHaveBeenCalledWith("Not connected to Kestrelin. Check your internet connection and try again.");
  });

  it("keeps a text whose send fails after the dialog was closed, and opens again on it", async () => {
    const answer = deferred<SendResult>();
    live.send.mockReturnValueOnce(answer.promise);
    const { onSent, open } = renderHosted([phone("p1")]);
    await typeAndSend("+40721000001", "first");
    await waitFor(() => expect(live.send).toHaveBeenCalledTimes(1));
    open(false);
    await waitFor(() => expect(screen.queryByTestId("new-text-dialog")).toBeNull());

    answer.reject(new SendError("failed"));
    await waitFor(() => expect(toasts.error).toHaveBeenCalledTimes(1));
    expect(toasts.error).toHaveBeenCalledWith("The text didn't reach your phone. Try again.");
    open(true);
    expect(await screen.findByRole("combobox", { name: "Phone number" })).toHaveValue("+40721000001");
    expect(screen.getByRole("textbox", { name: "Message" })).toHaveValue("first");
    expect(onSent).not.toHaveBeenCalled();
  });

  it("a send that succeeds after the dialog was closed closes nothing and empties the dialog", async () => {
    const answer = deferred<SendResult>();
    live.send.mockReturnValueOnce(answer.promise);
    const { onSent, open } = renderHosted([phone("p1")]);
    await typeAndSend("+40721000002", "second");
    await waitFor(() => expect(live.send).toHaveBeenCalledTimes(1));
    open(false);
    await waitFor(() => expect(screen.queryByTestId("new-text-dialog")).toBeNull());
    answer.resolve({ outcome: "sent" });
    await waitFor(() => expect(live.send.mock.results[0]?.type).toBe("return"));
    // The next opening is the user's: the answer to the earlier send must not close it.
    open(true);
    await waitFor(() => expect(screen.getByRole("button", { name: "Send" })).toBeEnabled());
    expect(screen.getByRole("combobox", { name: "Phone number" })).toHaveValue("");
    await userEvent.type(screen.getByRole("textbox", { name: "Message" }), "next");
    expect(screen.getByTestId("new-text-dialog")).toBeInTheDocument();
    expect(onSent).not.toHaveBeenCalled();
  });

  it("explains why a shared phone takes no sealed text and keeps its switch off", async () => {
    renderDialog([phone("p1", { isOwner: false })]);
    const toggle = await screen.findByRole("switch", { name: "Encrypt for my phone" });
    await waitFor(() =>
      expect(screen.getByTestId("new-text-encrypt-hint")).toHaveTextContent(
        "You can encrypt only for your own phones. This one is linked through another account.",
      ),
    );
    expect(toggle).toBeDisabled();
    expect(toggle).toHaveAttribute("aria-checked", "false");
  });

  it("Escape in the open suggestions closes them alone; the next Escape closes the dialog", async () => {
    contacts.search.mockResolvedValue([{ name: "Ana Pop", number: "+40721555001" }]);
    const { onOpenChange } = renderDialog([phone("p1", { isDefault: true })]);
    const field = await screen.findByRole("combobox", { name: "Phone number" });
    await userEvent.type(field, "ana");
    expect(await screen.findByRole("option", { name: /Ana Pop/ })).toBeInTheDocument();
    expect(field).toHaveAttribute("aria-expanded", "true");

    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(field).toHaveAttribute("aria-expanded", "false");
    expect(field).toHaveValue("ana");
    expect(field).toHaveFocus();
    expect(onOpenChange).not.toHaveBeenCalled();

    await userEvent.keyboard("{Escape}");
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("asks for a phone to be linked when none can send", async () => {
    renderDialog([phone("p1", { dashboardAccess: false })]);
    expect(
      await screen.findByText("Link a phone first: install Kestrelin on your Android phone and sign in with this account."),
    ).toBeInTheDocument();
    expect(screen.queryByRole("combobox", { name: "Phone number" })).toBeNull();
  });
});

describe("useNewTextShortcut", () => {
  it("opens on Ctrl+N and Meta+N in either case and takes the keys from the web view", () => {
    const open = vi.fn();
    renderHook(() => useNewTextShortcut(open));
    const keys = [
      { key: "n", ctrlKey: true },
      { key: "N", ctrlKey: true, shiftKey: true },
      { key: "n", metaKey: true },
      { key: "n" },
      { key: "m", ctrlKey: true },
    ];
    const prevented = keys.map((init) => !fireEvent.keyDown(window, init));
    expect(open).toHaveBeenCalledTimes(3);
    expect(prevented).toEqual([true, true, true, false, false]);
  });
});
