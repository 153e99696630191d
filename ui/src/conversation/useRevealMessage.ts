import { useEffect, useRef, useState } from "react";
import type { Message } from "../conversations/types";
import type { ScrollToMessage } from "./messageScroller";

/** How long a text that was asked for stays highlighted. */
export const HIGHLIGHT_MS = 2500;

/** A text to show: its id, and a new `nonce` for every time it is asked for. */
export type RevealRequest = { readonly id: string; readonly nonce: number };

type Pages = {
  hasNextPage: boolean;
  isFetchingNextPage: boolean;
  isSuccess: boolean;
  fetchNextPage: () => Promise<unknown>;
};

/**
 * Shows the text asked for: loads earlier pages of the conversation until the text is among the
 * loaded ones (or no earlier page exists), scrolls to it and highlights it for a moment. Gives
 * the id of the highlighted text, or null.
 */
export function useRevealMessage(
  request: RevealRequest | undefined,
  texts: readonly Message[],
  pages: Pages,
  scrollToMessage: ScrollToMessage,
): string | null {
  const [faded, setFaded] = useState<number | null>(null);
  const scrolledFor = useRef<number | null>(null);
  const { hasNextPage, isFetchingNextPage, isSuccess, fetchNextPage } = pages;
  const loaded = request !== undefined && texts.some((text) => text.id === request.id);
  const highlighted = loaded && faded !== request.nonce ? request.id : null;

  // Earlier pages until the text is there; a text gone since it was found leaves the
  // conversation as it opens.
  useEffect(() => {
    if (!request || loaded || !isSuccess || isFetchingNextPage || !hasNextPage) return;
    void fetchNextPage();
  }, [request, loaded, isSuccess, isFetchingNextPage, hasNextPage, fetchNextPage]);

  useEffect(() => {
    if (!request || !loaded || scrolledFor.current === request.nonce) return;
    scrolledFor.current = request.nonce;
    scrollToMessage(request.id);
  }, [request, loaded, scrollToMessage]);

  // Its own timer: the scroll above runs again whenever the rows change, the fading only once.
  useEffect(() => {
    if (!request || !loaded) return;
    const timer = setTimeout(() => setFaded(request.nonce), HIGHLIGHT_MS);
    return () => clearTimeout(timer);
  }, [request, loaded]);

  return highlighted;
}
