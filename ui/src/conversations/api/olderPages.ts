import {
  useQueryClient,
  type InfiniteData,
  type QueryClient,
  type QueryKey,
  type UseInfiniteQueryResult,
} from "@tanstack/react-query";
import { useCallback, useState } from "react";

/** Settles once the query with `queryKey` fetches nothing (at once when it fetches nothing now). */
export function whenNotFetching(queryClient: QueryClient, queryKey: QueryKey): Promise<void> {
  const cache = queryClient.getQueryCache();
  const idle = () => cache.find({ queryKey, exact: true })?.state.fetchStatus !== "fetching";
  if (idle()) return Promise.resolve();
  return new Promise((resolve) => {
    const unsubscribe = cache.subscribe(() => {
      if (!idle()) return;
      unsubscribe();
      resolve();
    });
  });
}

/**
 * A paged query whose `fetchNextPage` never cuts a running refresh short: it waits for the
 * refresh to settle and then reads the next page against the list the refresh brought. Left to
 * itself the query library cancels the refresh, so that the next page is read against a list that
 * moved, and the newest texts stay missing. `isFetchingNextPage` covers the wait.
 */
export function useOlderPagesAfterRefresh<TPage>(
  query: UseInfiniteQueryResult<InfiniteData<TPage>>,
  queryKey: QueryKey,
): UseInfiniteQueryResult<InfiniteData<TPage>> {
  const queryClient = useQueryClient();
  const [waiting, setWaiting] = useState(false);
  const { fetchNextPage: fetchNext } = query;
  const keyHash = JSON.stringify(queryKey);

  const fetchNextPage = useCallback<typeof fetchNext>(
    async (options) => {
      const key = JSON.parse(keyHash) as QueryKey;
      setWaiting(true);
      try {
        // A refresh that starts the moment the last one settles is waited for too.
        while (queryClient.getQueryCache().find({ queryKey: key, exact: true })?.state.fetchStatus === "fetching") {
          await whenNotFetching(queryClient, key);
        }
        return await fetchNext({ ...options, cancelRefetch: false });
      } finally {
        setWaiting(false);
      }
    },
    [queryClient, keyHash, fetchNext],
  );

  return { ...query, fetchNextPage, isFetchingNextPage: query.isFetchingNextPage || waiting };
}
