import { InfiniteQueryObserver, QueryClient } from "@tanstack/react-query";
import type { MessagesPage } from "../conversations/types";
import { text } from "../test/messages";
import { loadedTextsOf } from "../textSearch/useLoadedTexts";
import { releaseWhileHidden } from "./releaseWhileHidden";

const onePage = (data = [text()]): MessagesPage => ({ data, hasMore: false, page: 1 });
const pages = (data = [text()]) => ({ pages: [onePage(data)], pageParams: [1] });
const thread = (number: string) => ["messages", "thread", number];
const recent = ["messages", "recent"];

/** A page whose visibility the test sets. */
function fakePage() {
  const target = new EventTarget();
  const page = Object.assign(target, { visibilityState: "visible" as DocumentVisibilityState });
  const set = (state: DocumentVisibilityState) => {
    page.visibilityState = state;
    target.dispatchEvent(new Event("visibilitychange"));
  };
  return { page, hide: () => set("hidden"), show: () => set("visible") };
}

describe("letting go while the window is hidden", () => {
  it("forgets the texts of closed conversations and keeps what is on screen or being read", async () => {
    const queryClient = new QueryClient();
    const { page, hide, show } = fakePage();
    const stop = releaseWhileHidden(queryClient, page);
    queryClient.setQueryData(recent, pages());
    queryClient.setQueryData(thread("+1"), pages());
    queryClient.setQueryData(thread("+2"), pages());
    // The open conversation, and one that a notification's opening is reading right now.
    const open = new InfiniteQueryObserver(queryClient, {
      queryKey: thread("+2"),
      queryFn: () => onePage(),
      initialPageParam: 1,
      getNextPageParam: () => undefined,
      staleTime: Infinity,
    });
    const unsubscribe = open.subscribe(() => {});
    let answer!: (value: MessagesPage) => void;
    const reading = queryClient.fetchInfiniteQuery({
      queryKey: thread("+3"),
      queryFn: () => new Promise<MessagesPage>((resolve) => (answer = resolve)),
      initialPageParam: 1,
      getNextPageParam: () => undefined,
    });
    const openData = queryClient.getQueryData(thread("+2"));
    const listData = queryClient.getQueryData(recent);

    hide();
    expect(queryClient.getQueryData(thread("+1"))).toBeUndefined();
    expect(queryClient.getQueryData(thread("+2"))).toBe(openData);
    expect(queryClient.getQueryData(recent)).toBe(listData);
    answer(onePage());
    await reading;
    expect(queryClient.getQueryData(thread("+3"))).toBeDefined();

    // Shown again: what was on screen is there as it was, nothing is fetched for it.
    show();
    expect(queryClient.getQueryData(thread("+2"))).toBe(openData);
    expect(queryClient.getQueryData(recent)).toBe(listData);
    expect(queryClient.isFetching()).toBe(0);
    unsubscribe();
    stop();
  });

  it("lets the search's texts go unless results are drawn, and takes them in again when shown", async () => {
    const queryClient = new QueryClient();
    const { page, hide, show } = fakePage();
    const stop = releaseWhileHidden(queryClient, page);
    const cafe = text({ id: "cafe", message: "cafeneaua" });
    queryClient.setQueryData(recent, pages([cafe]));
    const before = loadedTextsOf(queryClient);
    expect(await before.search(["cafeneaua"])).toEqual(["cafe"]);

    // Hidden: let go. A text that comes meanwhile is found once the window is shown.
    hide();
    const usa = text({ id: "usa", message: "usa" });
    queryClient.setQueryData(recent, pages([usa, cafe]));
    show();
    const after = loadedTextsOf(queryClient);
    expect(after).not.toBe(before);
    expect(await after.search(["usa"])).toEqual(["usa"]);
    expect(before.has("usa")).toBe(false);
    // A search still asked of what was let go answers nothing rather than never.
    expect(await before.search(["cafeneaua"])).toBeNull();

    // Results on screen: kept as they are.
    const unsubscribe = after.subscribe(() => {});
    hide();
    show();
    expect(loadedTextsOf(queryClient)).toBe(after);
    unsubscribe();
    stop();
  });
});
