import type { QueryClient, QueryKey } from "@tanstack/react-query";

// Per query cache: the queries asked to refresh while they were fetching.
const waiting = new WeakMap<QueryClient, Map<string, () => void>>();

/**
 * Marks the query with `queryKey` stale and fetches it again where it is shown, without cutting a
 * fetch of it in progress short: that fetch may have started before the change it is asked for,
 * so the query is fetched once more when it settles. Any number of asks meanwhile make one fetch.
 */
export function refreshAfterFetch(queryClient: QueryClient, queryKey: QueryKey): void {
  const cache = queryClient.getQueryCache();
  const query = cache.find({ queryKey, exact: true });
  if (query?.state.fetchStatus !== "fetching") {
    void queryClient.invalidateQueries({ queryKey, exact: true }, { cancelRefetch: false });
    return;
  }
  const pending = waiting.get(queryClient) ?? new Map<string, () => void>();
  waiting.set(queryClient, pending);
  if (pending.has(query.queryHash)) return;
  const unsubscribe = cache.subscribe((event) => {
    if (event.query !== query || (event.type !== "removed" && query.state.fetchStatus === "fetching")) return;
    unsubscribe();
    pending.delete(query.queryHash);
    if (event.type !== "removed") void queryClient.invalidateQueries({ queryKey, exact: true }, { cancelRefetch: false });
  });
  pending.set(query.queryHash, unsubscribe);
}
