import { act, waitFor } from "@testing-library/react";
import "../../i18n";
import { fakeBackend, renderWithSession } from "../../test/session";
import { text } from "../../test/messages";
import { SignedIn } from "../../test/signedIn";
import { textServer } from "../../test/textServer";
import type { Message, MessagesPage } from "../types";
import { loadedMessages, useConversationMessages, useRecentMessages } from "./messages";
import { joinPages, mergeNewestPage } from "./pages";

const row = (id: string) => ({ id }) as Message;
const page = (ids: string[], hasMore = true, number = 1): MessagesPage => ({ data: ids.map(row), hasMore, page: number });
const loaded = (...pages: string[][]) => ({ pages: pages.map((ids, i) => page(ids, true, i + 1)), pageParams: pages.map((_, i) => i + 1) });
const ids = (data: ReturnType<typeof mergeNewestPage>) => data?.pages.map((p) => p.data.map((m) => m.id));

describe("mergeNewestPage", () => {
  it.each([
    ["two new texts push two down, which stay", loaded(["a", "b", "c", "d"], ["e"]), page(["x", "y", "a", "b"]), [["x", "y", "a", "b", "c", "d"], ["e"]]],
    ["a text deleted above the last shared one goes", loaded(["a", "b", "c", "d"], ["e"]), page(["a", "c", "d", "e"]), [["a", "c", "d", "e"], ["e"]]],
    ["a delivery state changes in place", loaded(["a", "b"], ["c"]), page(["a", "b"]), [["a", "b"], ["c"]]],
    ["more new texts than a page: a gap only a full refresh closes", loaded(["a", "b"], ["c"]), page(["w", "x"]), undefined],
    ["the whole list fits the new page", loaded(["a", "b"], ["c"]), page(["x", "a"], false), [["x", "a"]]],
    ["nothing loaded yet", loaded([]), page(["x", "y"]), [["x", "y"]]],
  ])("%s", (_, data, newest, expected) => {
    expect(ids(mergeNewestPage(data, newest))).toEqual(expected);
  });
});

describe("joinPages", () => {
  it("holds each text once, the copy on the newer page, and leaves out broken records", () => {
    const [a, b, c] = [text({ id: "a" }), text({ id: "b" }), text({ id: "c" })];
    const fresh = { ...b, status: "delivered" };
    const data = {
      pages: [
        { data: [a, fresh, { id: "broken" }], hasMore: true, page: 1 },
        { data: [b, c], hasMore: true, page: 2 },
        { data: "not a list", hasMore: false, page: 3 },
      ] as unknown as MessagesPage[],
      pageParams: [1, 2, 3],
    };
    expect(joinPages(data).map((m) => [m.id, m.status])).toEqual([["a", "received"], ["b", "delivered"], ["c", "received"]]);
  });
});

describe("paging while a refresh runs", () => {
  const number = "+40700000001";
  it.each([
    ["the conversation's earlier texts", "thread", 150],
    ["the list's older conversations", "recent", 221],
  ] as const)("%s: the refresh is not cut short, and the newest text shows, every text once", async (_, which, expected) => {
    const server = textServer();
    server.add(220, { phoneNumber: number });
    const seen: { query?: ReturnType<typeof useRecentMessages> } = {};
    function Probe() {
      const thread = useConversationMessages(which === "thread" ? number : null);
      const recent = useRecentMessages();
      seen.query = which === "thread" ? thread : recent;
      // What a screen reads, so that the query draws it again when it changes.
      return seen.query.isFetching ? null : seen.query.data?.pages.length;
    }
    const { queryClient } = renderWithSession(
      <SignedIn>
        <Probe />
      </SignedIn>,
      fakeBackend({ restore: async () => "signed-in", request: server.request }),
    );
    await waitFor(() => expect(seen.query?.data?.pages).toHaveLength(1));
    await act(async () => void (await seen.query?.fetchNextPage()));
    expect(seen.query?.data?.pages).toHaveLength(2);

    // A refresh starts (as after a send), a text arrives, and the user asks for older texts.
    server.hold();
    act(() => void queryClient.invalidateQueries({ queryKey: ["messages"] }));
    const newest = server.add(1, { phoneNumber: number });
    let paging: Promise<unknown> | undefined;
    act(() => void (paging = seen.query?.fetchNextPage()));
    server.release();
    await act(async () => void (await paging));
    await waitFor(() => expect(seen.query?.isFetching).toBe(false));

    const shown = loadedMessages(seen.query?.data).map((m) => m.id);
    expect(shown[0]).toBe(newest.id);
    expect(shown).toEqual(server.texts.slice(0, expected).map((m) => m.id));
  });
});
