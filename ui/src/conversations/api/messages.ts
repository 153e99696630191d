import { infiniteQueryOptions, useInfiniteQuery, type InfiniteData } from "@tanstack/react-query";
import { useSession } from "../../session/SessionProvider";
import type { Message, MessagesPage } from "../types";
import { isMessage } from "./records";

export const RECENT_PAGE_SIZE = 100;
export const CONVERSATION_PAGE_SIZE = 50;

/** Every text query starts with this key; marking it stale refreshes them all. */
export const messagesQueryKey = ["messages"] as const;
export const recentMessagesQueryKey = ["messages", "recent"] as const;
export const conversationMessagesQueryKey = (number: string) =>
  ["messages", "thread", number] as const;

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

/** The loaded texts of a paged query, newest first. */
export function loadedMessages(data: InfiniteData<MessagesPage> | undefined): Message[] {
  // A page the server sent without a list of records adds nothing, and a record without the fields
  // the screens rely on is left out, so a broken answer can never take the list or the view down.
  return data ? data.pages.flatMap((page) => (Array.isArray(page?.data) ? page.data.filter(isMessage) : [])) : [];
}

/** The latest texts of every conversation, 100 a page, newest first. */
export function useRecentMessages() {
  const { request } = useSession();
  return useInfiniteQuery({
    queryKey: recentMessagesQueryKey,
    initialPageParam: 1,
    queryFn: ({ pageParam }) =>
      request<MessagesPage>(
        "GET",
        messagesPath([
          ["page", pageParam],
          ["limit", RECENT_PAGE_SIZE],
        ]),
      ),
    getNextPageParam: nextPage,
  });
}

type Request = ReturnType<typeof useSession>["request"];

/** The query of the texts with one number, 50 a page, newest first. */
export function conversationMessagesOptions(request: Request, number: string | null) {
  return infiniteQueryOptions({
    queryKey: conversationMessagesQueryKey(number ?? ""),
    initialPageParam: 1,
    queryFn: ({ pageParam }) =>
      request<MessagesPage>(
        "GET",
        messagesPath([
          ["phoneNumber", number],
          ["page", pageParam],
          ["limit", CONVERSATION_PAGE_SIZE],
        ]),
      ),
    getNextPageParam: nextPage,
    enabled: !!number,
  });
}

/** The texts with one number, 50 a page, newest first; nothing runs without a number. */
export function useConversationMessages(number: string | null) {
  const { request } = useSession();
  return useInfiniteQuery(conversationMessagesOptions(request, number));
}
