import type { QueryClient } from "@tanstack/react-query";
import { forgetClosedConversations } from "../conversations/api/messages";
import { releaseLoadedTexts } from "../textSearch/useLoadedTexts";

/**
 * While the window is hidden (closed to the tray, often for hours) the page gives back what it
 * keeps only to be quick: the texts of conversations that are not open, and the text search's
 * copy of every loaded text with its thread, unless results of a search are on screen. What is on
 * screen stays as it is, so the window comes back at once; the search's texts are taken in again
 * as soon as it is shown. Gives the function that stops it.
 */
export function releaseWhileHidden(
  queryClient: QueryClient,
  page: Pick<Document, "visibilityState" | "addEventListener" | "removeEventListener"> = document,
): () => void {
  let bringBack: (() => void) | null = null;
  const onChange = () => {
    if (page.visibilityState === "hidden") {
      forgetClosedConversations(queryClient);
      bringBack ??= releaseLoadedTexts(queryClient);
    } else {
      bringBack?.();
      bringBack = null;
    }
  };
  page.addEventListener("visibilitychange", onChange);
  return () => page.removeEventListener("visibilitychange", onChange);
}
