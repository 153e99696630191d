import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import "../i18n";
import type { Phone } from "./api/phones";
import { ApiError } from "../session/apiError";
import { fakeBackend, renderWithSession } from "../test/session";
import { SignedIn } from "../test/signedIn";
import { PHONES_OPEN_KEY } from "./openState";
import { PhonesPanel } from "./PhonesPanel";

function phone(id: string, extra: Partial<Phone> = {}): Phone {
  return {
    id,
    clientId: `c-${id}`,
    name: `Phone ${id}`,
    isDefault: false,
    isOnline: false,
    dashboardAccess: true,
    isOwner: true,
    hasPublicKey: false,
    ...extra,
  };
}

function renderPanel(answer: () => Promise<unknown>) {
  const backend = fakeBackend({ restore: async () => "signed-in", request: answer });
  return renderWithSession(
    <SignedIn>
      <PhonesPanel />
    </SignedIn>,
    backend,
  );
}

const minutesAgo = (minutes: number) => new Date(Date.now() - minutes * 60_000).toISOString();

beforeEach(() => localStorage.clear());

describe("PhonesPanel", { timeout: 20_000 }, () => {
  it("lists every phone with its state and conditions, and counts the connected ones", async () => {
    renderPanel(async () => ({
      devices: [
        phone("a", { isOnline: true, isDefault: true, name: "Pixel" }),
        phone("b", { lastSeenAt: minutesAgo(90) }),
        phone("c", { lastSeenAt: null, isOwner: false, dashboardAccess: false }),
        phone("d", { sealedOnly: true, lastSeenAt: minutesAgo(3) }),
      ],
    }));
    expect(await screen.findByText("1 of 4 connected")).toBeInTheDocument();
    const rows = screen.getAllByTestId("phone-row");
    expect(rows.map((row) => row.getAttribute("data-phone-id"))).toEqual(["a", "b", "c", "d"]);
    const [a, b, c, d] = rows.map((row) => within(row));
    expect(a?.getByText("Pixel")).toBeInTheDocument();
    expect(a?.getByText("Main")).toBeInTheDocument();
    expect(a?.getByTestId("phone-state")).toHaveTextContent("Connected");
    expect(a?.queryByTestId("phone-conditions")).toBeNull();
    expect(b?.getByTestId("phone-state")).toHaveTextContent("Disconnected, last seen 1 hour ago");
    expect(c?.getByTestId("phone-state")).toHaveTextContent("Hasn't connected yet");
    expect(c?.getByTestId("phone-conditions")).toHaveTextContent("Shared with you · Access turned off on the phone");
    expect(d?.getByTestId("phone-conditions")).toHaveTextContent("Sends only sealed texts");
    expect(d?.getByTestId("phone-state")).toHaveTextContent("Disconnected, last seen 3 minutes ago");
  });

  it("starts open, remembers closing and opening, and starts closed once closed", async () => {
    const answer = async () => ({ devices: [phone("a")] });
    const first = renderPanel(answer);
    const header = await screen.findByRole("button", { name: /Phones/ });
    expect(header).toHaveAttribute("aria-expanded", "true");
    await screen.findByTestId("phone-row");

    await userEvent.click(header);
    expect(header).toHaveAttribute("aria-expanded", "false");
    expect(screen.queryByTestId("phone-row")).toBeNull();
    expect(localStorage.getItem(PHONES_OPEN_KEY)).toBe("0");
    first.unmount();

    renderPanel(answer);
    const again = await screen.findByRole("button", { name: /Phones/ });
    expect(again).toHaveAttribute("aria-expanded", "false");
    await screen.findByText("0 of 1 connected");
    await userEvent.click(again);
    expect(localStorage.getItem(PHONES_OPEN_KEY)).toBe("1");
    expect(await screen.findByTestId("phone-row")).toBeInTheDocument();
  });

  it("offers the phone app when no phone is linked, with no count", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    renderPanel(async () => ({ devices: [] }));
    const button = await screen.findByRole("button", { name: "Get it on Google Play" });
    expect(screen.getByText("No phone linked yet")).toBeInTheDocument();
    expect(screen.queryByTestId("phones-count")).toBeNull();
    await userEvent.click(button);
    expect(open).toHaveBeenCalledWith(
      "https://play.google.com/store/apps/details?id=io.kestrelin.app",
      "_blank",
      "noopener",
    );
  });

  it("says the list did not load, without a count", async () => {
    renderPanel(async () => {
      throw new ApiError(500, "broken");
    });
    expect(await screen.findByText("The texts didn't load.")).toBeInTheDocument();
    expect(screen.queryByTestId("phones-count")).toBeNull();
  });

  it("shows neither count nor rows while the list loads", async () => {
    renderPanel(() => new Promise(() => {}));
    const header = await screen.findByRole("button", { name: /Phones/ });
    await waitFor(() => expect(header).toHaveAttribute("aria-expanded", "true"));
    expect(screen.queryByTestId("phones-count")).toBeNull();
    expect(screen.queryByTestId("phone-row")).toBeNull();
  });
});
