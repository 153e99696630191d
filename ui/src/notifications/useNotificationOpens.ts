import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef } from "react";
import {
  conversationMessagesQueryKey,
  loadedMessages,
  messagesPagePath,
  nextPage,
} from "../conversations/api/messages";
import type { MessagesPage } from "../conversations/types";
import { useSession } from "../session/SessionProvider";
import { setOpenRequestHandler, type OpenRequest } from "./openRequests";

/**
 * While the signed-in screen is up, a notification acted on calls `open` with its conversation,
 * unless that conversation has no texts any more: then the window, which the shell has brought
 * up, is all there is. When its texts cannot be read now, the conversation opens all the same and
 * says so itself.
 */
export function useNotificationOpens(open: (request: OpenRequest) => void): void {
  const { request } = useSession();
  const queryClient = useQueryClient();
  const latest = useRef({ open, request });
  useEffect(() => {
    latest.current = { open, request };
  });
  useEffect(
    () =>
      setOpenRequestHandler((asked) => {
        const queryKey = conversationMessagesQueryKey(asked.number);
        void queryClient
          .fetchInfiniteQuery({
            queryKey,
            initialPageParam: 1,
            queryFn: ({ pageParam }) =>
              latest.current.request<MessagesPage>("GET", messagesPagePath(queryKey, pageParam)),
            getNextPageParam: nextPage,
          })
          .then(
            (data) => loadedMessages(data).length > 0,
            () => true,
          )
          .then((exists) => {
            if (exists) latest.current.open(asked);
          });
      }),
    [queryClient],
  );
}
