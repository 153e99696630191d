import { useInfiniteQuery, type QueryClient } from "@tanstack/react-query";
import { useSession } from "../../session/SessionProvider";
import type { MessagesPage } from "../types";
import { joinPages } from "./pages";
import { useOlderPagesAfterRefresh } from "./olderPages";

export const RECENT_PAGE_SIZE = 100;
export const CONVERSATION_PAGE_SIZE = 50;

/** Every text query starts with this key; marking it stale refreshes them all. */
export const messagesQueryKey = ["messages"] as const;
export const recentMessagesQueryKey = ["messages", "recent"] as const;
export const conversationMessagesQueryKey = (number: string) =>
  ["messages", "thread", number] as const;

/**
 * Forgets the texts of the conversations that are not open (and not being read): the next opening
 * reads them again, as after a long while closed.
 */
export function forgetClosedConversations(queryClient: QueryClient): void {
  queryClient.removeQueries({
    queryKey: ["messages", "thread"],
    type: "inactive",
    predicate: (query) => query.state.fetchStatus === "idle",
  });
}

type Parameter = readonly [name: string, value: string | number | null | undefined];

/** "/messages?" and the parameters in the given order; absent or empty values are left out. */
export function messagesPath(parameters: readonly Parameter[]): string {
  const query = new URLSearchParams();
  for (const [name, value] of parameters) {
    if (value === null || value === undefined || value === "") continue;
    query.append(name, String(value));
  }
  return `/messages?${query.toString()}`;
}

/** The next page follows only while the server says an older one exists. */
export function nextPage(last: MessagesPage): number | undefined {
  return last.hasMore ? last.page + 1 : undefined;
}

/** The loaded texts of a paged query, newest first, each text once. */
export const loadedMessages = joinPages;

/** The request path of page `page` of the text query with `queryKey`. */
export function messagesPagePath(queryKey: readonly unknown[], page: number): string {
  if (queryKey[1] === "thread") {
    return messagesPath([
      ["phoneNumber", String(queryKey[2])],
      ["page", page],
      ["limit", CONVERSATION_PAGE_SIZE],
    ]);
  }
  return messagesPath([
    ["page", page],
    ["limit", RECENT_PAGE_SIZE],
  ]);
}

/** The latest texts of every conversation, 100 a page, newest first. */
export function useRecentMessages() {
  const { request } = useSession();
  return useOlderPagesAfterRefresh(
    useInfiniteQuery({
      queryKey: recentMessagesQueryKey,
      initialPageParam: 1,
      queryFn: ({ pageParam }) =>
        request<MessagesPage>("GET", messagesPagePath(recentMessagesQueryKey, pageParam)),
      getNextPageParam: nextPage,
    }),
    recentMessagesQueryKey,
  );
}

/** The texts with one number, 50 a page, newest first; nothing runs without a number. */
export function useConversationMessages(number: string | null) {
  const { request } = useSession();
  const queryKey = conversationMessagesQueryKey(number ?? "");
  return useOlderPagesAfterRefresh(
    useInfiniteQuery({
      queryKey,
      initialPageParam: 1,
      queryFn: ({ pageParam }) => request<MessagesPage>("GET", messagesPagePath(queryKey, pageParam)),
      getNextPageParam: nextPage,
      enabled: !!number,
    }),
    queryKey,
  );
}
