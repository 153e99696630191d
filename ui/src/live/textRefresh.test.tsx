import { act, waitFor } from "@testing-library/react";
import "../i18n";
import { loadedMessages, useConversationMessages } from "../conversations/api/messages";
import { fakeBackend, renderWithSession } from "../test/session";
import { SignedIn } from "../test/signedIn";
import { textServer } from "../test/textServer";
import type { LiveHandlers } from "./types";

const number = "+40700000001";

/** Signed in with the conversation open and `pages` pages of it loaded. */
async function openConversation(pages: number) {
  const server = textServer();
  server.add(50 * pages + 10, { phoneNumber: number });
  let handlers!: LiveHandlers;
  const seen: { thread?: ReturnType<typeof useConversationMessages> } = {};
  function Thread() {
    seen.thread = useConversationMessages(number);
    return seen.thread.data?.pages.length;
  }
  const view = renderWithSession(
    <SignedIn>
      <Thread />
    </SignedIn>,
    fakeBackend({
      restore: async () => "signed-in",
      request: server.request,
      connectLive: (h) => {
        handlers = h;
        return { send: () => new Promise<never>(() => {}), close: () => {} };
      },
    }),
  );
  await waitFor(() => expect(seen.thread?.data?.pages).toHaveLength(1));
  while ((seen.thread?.data?.pages.length ?? 0) < pages) await act(async () => void (await seen.thread?.fetchNextPage()));
  const shown = () => loadedMessages(seen.thread?.data).map((m) => m.id);
  return { ...view, server, handlers, seen, shown };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("refreshing the texts for live events", () => {
  it("shows each text of a steady stream within a second, with ten pages loaded", async () => {
    const { server, handlers, shown } = await openConversation(10);
    vi.useFakeTimers();
    // Each answer takes 100 ms: fetching all ten pages again takes longer than the events' spacing.
    server.latencyMs = 100;
    const arrived = new Map<string, number>();
    const delays = new Map<string, number>();
    let now = 0;
    const step = async (ms: number) => {
      await act(async () => vi.advanceTimersByTimeAsync(ms));
      now += ms;
      const visible = new Set(shown());
      for (const [id, at] of arrived) if (!delays.has(id) && visible.has(id)) delays.set(id, now - at);
    };
    for (let i = 0; i < 10; i += 1) {
      arrived.set(server.add(1, { phoneNumber: number }).id, now);
      handlers.onMessagesChanged();
      for (let t = 0; t < 600; t += 50) await step(50);
    }
    for (let t = 0; t < 3000; t += 50) await step(50);

    expect([...arrived.keys()].filter((id) => !delays.has(id))).toEqual([]);
    expect(Math.max(...delays.values())).toBeLessThanOrEqual(1000);
    // After the stream, the list is exactly the server's, each text once.
    expect(shown()).toEqual(server.texts.slice(0, 500).map((m) => m.id));
  });

  it("never cuts a refresh short: events during one refresh lead to one more, after it", async () => {
    const { server, handlers, shown } = await openConversation(2);
    vi.useFakeTimers();
    server.hold();
    server.requests.length = 0;
    const first = server.add(1, { phoneNumber: number });
    handlers.onMessagesChanged();
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    // The first page is on its way, and the refresh of every page is asked for behind it.
    expect(server.requests).toHaveLength(1);
    const second = server.add(1, { phoneNumber: number });
    for (let i = 0; i < 5; i += 1) {
      handlers.onMessagesChanged();
      await act(async () => vi.advanceTimersByTimeAsync(200));
    }
    server.release();
    await act(async () => vi.advanceTimersByTimeAsync(2000));
    const pages = (path: string) => new URLSearchParams(path.split("?")[1]).get("page");
    // The news, then every page behind it (the later events' news folds into that, which fetches
    // the first page too), and every page once more a second after the events stopped.
    expect(server.requests.map(pages)).toEqual(["1", "1", "2", "1", "2"]);
    expect(shown().slice(0, 2)).toEqual([second.id, first.id]);
    expect(shown()).toEqual(server.texts.slice(0, 100).map((m) => m.id));
  });
});
