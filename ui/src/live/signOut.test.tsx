import { act, screen, waitFor } from "@testing-library/react";
import { useEffect } from "react";
import "../i18n";
import { useSendText, type SendText } from "../compose/useSendText";
import type { Phone } from "../phones/api/phones";
import { useSession } from "../session/SessionProvider";
import { fakeBackend, renderWithSession, testServer } from "../test/session";
import { SignedIn } from "../test/signedIn";
import { createLiveClient, SEND_TIMEOUT_MS } from "./client";
import { connectLive } from "./connectLive";
import { FakeSocket } from "./testSocket";

const toasts = vi.hoisted(() => ({ plain: vi.fn(), warning: vi.fn(), error: vi.fn() }));
vi.mock("sonner", () => ({
  toast: Object.assign(toasts.plain, { warning: toasts.warning, error: toasts.error }),
}));

const phone: Phone = {
  id: "p1", clientId: "c1", name: "Pixel", isDefault: true, isOnline: true, dashboardAccess: true, hasPublicKey: false,
};

const grabbed: { sender?: SendText; signOut?: () => Promise<void> } = {};
function Sender() {
  const sender = useSendText();
  const { signOut } = useSession();
  useEffect(() => {
    grabbed.sender = sender;
    grabbed.signOut = signOut;
  });
  return <p>{sender.busy ? "busy" : "idle"}</p>;
}

describe("signing out while a text waits for its answer", () => {
  it("settles the send at once without a toast, and no late no-answer reaches anyone", async () => {
    const socket = new FakeSocket();
    const backend = fakeBackend({
      restore: async () => "signed-in",
      connectLive: (handlers) =>
        connectLive(handlers, {
          serverInfo: async () => testServer,
          token: async () => "tok",
          createClient: (url, token, h) =>
            createLiveClient(url, token, h, { open: () => socket, random: () => 0, network: new EventTarget() }),
        }),
    });
    renderWithSession(
      <SignedIn>
        <Sender />
      </SignedIn>,
      backend,
    );
    await waitFor(() => expect(grabbed.sender).toBeDefined());
    await waitFor(() => expect(socket.connects).toBe(1));
    act(() => socket.open());
    await waitFor(() => expect(socket.emitted).toHaveLength(1));
    act(() => socket.fire("authenticated"));

    vi.useFakeTimers({ shouldAdvanceTime: true });
    let settled: boolean | undefined;
    const input = { phone, to: "+40700000001", text: "Hi", encrypt: false };
    act(() => void grabbed.sender?.send(input).then((ok) => (settled = ok)));
    await vi.waitFor(() => expect(socket.emitted.map(([event]) => event)).toContain("send_sms"));
    expect(screen.getByText("busy")).toBeInTheDocument();

    await act(async () => grabbed.signOut?.());
    await act(async () => vi.waitFor(() => expect(settled).toBe(false)));
    await act(async () => vi.advanceTimersByTimeAsync(SEND_TIMEOUT_MS * 2));
    expect([...Object.values(toasts)].flatMap((mock) => mock.mock.calls)).toEqual([]);
    vi.useRealTimers();
  });
});
