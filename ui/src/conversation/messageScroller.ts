import type { RefObject } from "react";

/** Brings one text of the open conversation into view. */
export type ScrollToMessage = (id: string) => boolean;

/**
 * The view's way to a text by its id: scrolls the drawn text to the middle of the texts area.
 * False when the text is not drawn.
 */
export function useScrollToMessage(area: RefObject<HTMLElement | null>): ScrollToMessage {
  return (id: string) => {
    const element = area.current?.querySelector<HTMLElement>(`[data-message-id="${CSS.escape(id)}"]`);
    if (!element) return false;
    element.scrollIntoView({ block: "center" });
    return true;
  };
}
