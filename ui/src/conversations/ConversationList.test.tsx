import { configure, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { fakeBackend, renderWithSession } from "../test/session";
import { SignedIn } from "../test/signedIn";
import { text } from "../test/messages";
import { ConversationList } from "./ConversationList";
import type { MessagesPage } from "./types";

// The first render of a file takes seconds on a busy machine.
configure({ asyncUtilTimeout: 5000 });

// The virtualiser draws the rows that fit its scrolling area, which the test DOM does not lay out.
beforeAll(() => {
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(800);
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(320);
});
afterAll(() => vi.restoreAllMocks());

const page: MessagesPage = {
  page: 1,
  hasMore: true,
  data: [
    text({ phoneNumber: "+14155550123", createdAt: "2099-01-01T10:00:05.000Z" }),
    text({ phoneNumber: "+40755123456", createdAt: "2026-01-01T10:00:04.000Z", type: "outgoing", status: "failed" }),
    text({ phoneNumber: "+40712000000", createdAt: "2026-01-01T10:00:03.000Z", isE2EEncrypted: true }),
    text({ phoneNumber: "[Hidden]", createdAt: "2026-01-01T10:00:02.000Z" }),
  ],
};

function renderList(selected: string | null = null) {
  const onSelect = vi.fn();
  const backend = fakeBackend({
    restore: async () => "signed-in",
    request: async () => page,
  });
  renderWithSession(
    <SignedIn>
      <ConversationList selected={selected} onSelect={onSelect} onOpenText={() => {}} onNewText={() => {}} />
    </SignedIn>,
    backend,
  );
  return { onSelect, backend, user: userEvent.setup() };
}

const titles = () =>
  screen.queryAllByRole("listitem").map((item) => item.querySelector("[data-part=title]")?.textContent);

describe("conversation list", () => {
  it("asks for the first page and shows each conversation's preview and marks", async () => {
    const { backend } = renderList("+40755123456");
    await screen.findByText("+14155550123");
    expect(backend.request).toHaveBeenCalledWith("GET", "/messages?page=1&limit=100", undefined);
    expect(titles()).toEqual(["+14155550123", "+40755123456", "+40712000000", "Hidden number"]);
    const [fresh, selected, sealed] = screen.getAllByRole("listitem") as [HTMLElement, HTMLElement, HTMLElement];
    // Newer than the read state's start: unread, with the dot.
    expect(within(fresh).getByRole("img", { name: "Unread" })).toBeInTheDocument();
    expect(within(selected).getByRole("button")).toHaveAttribute("aria-current", "true");
    expect(within(selected).getByRole("img", { name: "Failed" })).toBeInTheDocument();
    expect(within(selected).getByText(/^You: /)).toBeInTheDocument();
    expect(within(sealed).getByText("Encrypted text, readable only on the phone")).toBeInTheDocument();
  });

  it("never shows the selected conversation as unread, whatever its marks say", async () => {
    renderList("+14155550123");
    await screen.findByText("+14155550123");
    const [open, other] = screen.getAllByRole("listitem") as [HTMLElement, HTMLElement];
    expect(within(open).queryByRole("img", { name: "Unread" })).toBeNull();
    expect(within(open).getByRole("button")).toHaveAttribute("aria-current", "true");
    expect(within(other).queryByRole("img", { name: "Unread" })).toBeNull();
  });

  it.each([
    ["", ["+14155550123", "+40755123456", "+40712000000", "Hidden number"], null, true],
    ["55", ["+14155550123", "+40755123456"], null, false],
    // Words look through the texts instead (the texts' own results follow the conversations).
    ["letters only", [], null, false],
    ["+1 415 555", ["+14155550123"], "Write to +1415555", false],
    ["+14155550123", ["+14155550123"], null, false],
    ["999999", [], "Write to 999999", false],
  ])("search %j", async (search, shown, writeTo, loadOlder) => {
    const { user } = renderList();
    await screen.findByText("+14155550123");
    if (search) await user.type(screen.getByRole("searchbox"), search);
    expect(titles()).toEqual(shown);
    expect(screen.queryByTestId("write-to")?.textContent ?? null).toBe(writeTo);
    expect(screen.queryByRole("button", { name: "Show older conversations" }) !== null).toBe(loadOlder);
    expect(screen.queryByText("No recent conversation with this number.")).toBeNull();
  });

  it("says so when nothing matches, and writing to a typed number selects it and clears the search", async () => {
    const { user, onSelect } = renderList();
    await screen.findByText("+14155550123");
    const field = screen.getByRole("searchbox");
    await user.type(field, "8888");
    expect(screen.getByText("No recent conversation with this number.")).toBeInTheDocument();
    await user.type(field, "99");
    await user.click(screen.getByTestId("write-to"));
    expect(onSelect).toHaveBeenCalledWith("888899");
    expect(field).toHaveValue("");
  });
});
