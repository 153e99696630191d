import { configure, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Toaster } from "sonner";
import type { MessagesPage } from "../conversations/types";
import { ApiError } from "../session/apiError";
import { text } from "../test/messages";
import { fakeBackend, renderWithSession } from "../test/session";
import { SignedIn } from "../test/signedIn";
import { ReplyDraftsProvider } from "../compose/replyDrafts";
import { ConversationView } from "./ConversationView";
import { MessageBubble } from "./MessageBubble";

// The first render of a file takes seconds on a busy machine.
configure({ asyncUtilTimeout: 5000 });

beforeAll(() => {
  // The test DOM lays nothing out: the texts area is given a height so that rows are drawn.
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(800);
  Element.prototype.scrollIntoView = () => {};
  Element.prototype.scrollTo = () => {};
});

const local = (day: number, hour: number, minute: number) =>
  new Date(2026, 2, day, hour, minute).toISOString();

function renderSignedIn(ui: React.ReactNode, request: (method: string, path: string) => Promise<unknown>) {
  const backend = fakeBackend({ restore: async () => "signed-in", request });
  renderWithSession(
    <SignedIn>
      <ReplyDraftsProvider>{ui}</ReplyDraftsProvider>
      <Toaster />
    </SignedIn>,
    backend,
  );
  return { backend, user: userEvent.setup() };
}

/** The menu of a text is built once the pointer reaches the text, as a user's does. */
async function openActions(user: ReturnType<typeof userEvent.setup>) {
  const plain = await screen.findByRole("button", { name: "More" });
  const row = plain.closest("[data-message-id]");
  if (row) await user.hover(row);
  await waitFor(() => expect(screen.getByRole("button", { name: "More" })).toHaveAttribute("aria-expanded", "false"));
  await user.click(screen.getByRole("button", { name: "More" }));
}

function statusOf(id: string): string | null {
  const bubble = document.querySelector(`[data-message-id="${id}"]`);
  return bubble?.querySelector("[data-part=status]")?.textContent ?? null;
}

describe("conversation view", () => {
  it("shows texts oldest first, a separator per local day, and the states that matter", async () => {
    const number = "+40712345678";
    // Newest first, as the server pages them.
    const page: MessagesPage = {
      page: 1,
      hasMore: false,
      data: [
        text({ id: "o6", type: "outgoing", status: "delivered", createdAt: local(3, 0, 1), phoneNumber: number, deviceName: "Pixel" }),
        text({ id: "i5", createdAt: local(2, 23, 59), phoneNumber: number, deviceName: "Galaxy" }),
        text({ id: "o4", type: "outgoing", status: "failed", errorMessage: "No signal", createdAt: local(2, 12, 0), phoneNumber: number }),
        text({ id: "o3", type: "outgoing", status: "pending", createdAt: local(2, 11, 0), phoneNumber: number }),
        text({ id: "o2", type: "outgoing", status: "delivered", createdAt: local(2, 10, 0), phoneNumber: number }),
        text({ id: "i1", createdAt: local(2, 9, 0), phoneNumber: number }),
      ],
    };
    const { backend } = renderSignedIn(<ConversationView number={number} />, async () => page);
    await screen.findByText("No signal", undefined, { timeout: 5000 });
    expect(backend.request).toHaveBeenCalledWith("GET", "/messages?phoneNumber=%2B40712345678&page=1&limit=50", undefined);
    const order = [...document.querySelectorAll("[data-message-id]")].map((e) => e.getAttribute("data-message-id"));
    expect(order).toEqual(["i1", "o2", "o3", "o4", "i5", "o6"]);
    // 23:59 and 00:01 fall on two days.
    const separators = screen.getAllByTestId("day-separator");
    expect(separators).toHaveLength(2);
    for (const separator of separators) expect(separator).toHaveAttribute("aria-hidden");
    expect(["i1", "o2", "o3", "o4", "i5", "o6"].map(statusOf)).toEqual([null, null, "Waiting", "Failed", null, "Delivered"]);
    expect(screen.getByText("Through Pixel")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Copy the number" })).toBeInTheDocument();
  });

  it("gives a hidden number only the notice, no copy button", async () => {
    renderSignedIn(<ConversationView number="[Hidden]" />, async () => ({ page: 1, hasMore: false, data: [] }));
    expect(await screen.findByText("No texts with this number yet. Write the first one below.")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Hidden number" })).toBeInTheDocument();
    expect(screen.getByText(/This number is kept only on your phone/)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Copy the number" })).toBeNull();
  });
});

describe("message bubble", () => {
  it("shows an unknown status as it came, in the warning tone", async () => {
    renderSignedIn(<MessageBubble message={text({ id: "x", type: "outgoing", status: "bounced" })} showState />, async () => null);
    const status = await screen.findByText("bounced");
    expect(status).toHaveAttribute("data-tone", "warning");
  });

  it.each([
    [false, ["Copy the text", "Delete"]],
    [true, ["Delete"]],
  ])("offers copy only for a plain text (encrypted %s)", async (encrypted, items) => {
    const { user } = renderSignedIn(
      <MessageBubble message={text({ isE2EEncrypted: encrypted, message: "secret" })} showState={false} />,
      async () => null,
    );
    await openActions(user);
    const menu = await screen.findByRole("menu");
    expect(within(menu).getAllByRole("menuitem").map((item) => item.textContent)).toEqual(items);
    // An encrypted text never shows its content.
    expect(screen.queryByText("secret") === null).toBe(encrypted);
  });

  it.each([
    ["success", async () => null, "Text deleted"],
    ["no answer", async () => Promise.reject(new ApiError(0, "network down", "NETWORK")), "Couldn't connect. Check your internet and try again."],
    ["refused", async () => Promise.reject(new ApiError(404, "This text no longer exists.", "NOT_FOUND")), "This text no longer exists."],
    ["refused without a word", async () => Promise.reject(new ApiError(500, " ", "SERVER")), "The text wasn't deleted. Try again."],
  ])("deletes through the session: %s", async (_name, answer, toastText) => {
    const { backend, user } = renderSignedIn(
      <MessageBubble message={text({ id: "a/b c" })} showState={false} />,
      (method) => (method === "DELETE" ? answer() : Promise.resolve(null)),
    );
    await openActions(user);
    await user.click(await screen.findByRole("menuitem", { name: "Delete" }));
    expect(await screen.findByText(toastText)).toBeInTheDocument();
    expect(backend.request).toHaveBeenCalledWith("DELETE", "/messages/a%2Fb%20c", undefined);
  });
});
