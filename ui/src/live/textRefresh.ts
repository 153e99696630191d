import type { InfiniteData, Query, QueryClient } from "@tanstack/react-query";
import { messagesQueryKey } from "../conversations/api/messages";
import { mergeNewestPage } from "../conversations/api/pages";
import type { MessagesPage } from "../conversations/types";

/** Fetches page `page` of the text query with `queryKey`. */
export type FetchTextPage = (queryKey: readonly unknown[], page: number) => Promise<MessagesPage>;

/**
 * "news": fetch only the first page of each shown text query and merge it in by id (one request
 * a query, however many pages are loaded); "full": fetch every loaded page again.
 */
export type TextRefresh = "news" | "full";

export type TextRefresher = {
  refresh(kind: TextRefresh): void;
  /** Stops for good: nothing fetched after this reaches the cache. */
  dispose(): void;
};

type Runner = { running: boolean; wanted: TextRefresh | null };

/**
 * Refreshes the text queries for live events without ever cancelling a fetch in progress: a
 * refresh asked for while a query fetches (a refresh, a next page) runs once when it settles, and
 * any number of asks in that time make one refresh. Queries that are not shown are only marked
 * stale and fetch again in full when they are shown.
 */
export function createTextRefresher(queryClient: QueryClient, fetchPage: FetchTextPage): TextRefresher {
  const cache = queryClient.getQueryCache();
  const runners = new Map<string, Runner>();
  let disposed = false;

  const fetching = (query: Query) => query.state.fetchStatus === "fetching";

  function start(query: Query) {
    const runner = runners.get(query.queryHash);
    if (disposed || !runner || runner.running || runner.wanted === null || fetching(query)) return;
    const kind = runner.wanted;
    runner.wanted = null;
    runner.running = true;
    void run(query, kind).finally(() => {
      runner.running = false;
      start(query);
    });
  }

  function want(query: Query, kind: TextRefresh) {
    const runner = runners.get(query.queryHash) ?? { running: false, wanted: null };
    runners.set(query.queryHash, runner);
    runner.wanted = runner.wanted === "full" ? "full" : kind;
    start(query);
  }

  async function run(query: Query, kind: TextRefresh) {
    if (kind === "full") {
      await queryClient.refetchQueries({ queryKey: query.queryKey, exact: true }, { cancelRefetch: false });
      return;
    }
    const before = query.state.dataUpdatedAt;
    let newest: MessagesPage;
    try {
      newest = await fetchPage(query.queryKey, 1);
    } catch {
      // The next event, or the refresh once the stream settles, tries again.
      return;
    }
    if (disposed || cache.get(query.queryHash) !== query) return;
    // Pages that landed meanwhile may be newer than this one, and a fetch under way would write
    // over it: ask again once the query is quiet.
    if (fetching(query) || query.state.dataUpdatedAt !== before) {
      want(query, "news");
      return;
    }
    const merged = mergeNewestPage(query.state.data as InfiniteData<MessagesPage> | undefined, newest);
    if (merged) queryClient.setQueryData(query.queryKey, merged);
    else want(query, "full");
  }

  // A refresh waiting for a fetch starts when that fetch settles.
  const unsubscribe = cache.subscribe((event) => {
    if (event.type === "updated" && !fetching(event.query)) start(event.query);
    if (event.type === "removed") runners.delete(event.query.queryHash);
  });

  return {
    refresh(kind) {
      if (disposed) return;
      for (const query of cache.findAll({ queryKey: messagesQueryKey })) {
        if (query.isActive()) want(query, kind);
        else void queryClient.invalidateQueries({ queryKey: query.queryKey, exact: true, refetchType: "none" });
      }
    },
    dispose() {
      disposed = true;
      unsubscribe();
      runners.clear();
    },
  };
}
