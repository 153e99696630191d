import { useLayoutEffect, useRef, type RefObject } from "react";

/** Within this distance of the end, a new text scrolls the view down to it. */
const NEAR_END_PX = 160;

/**
 * Shows the newest text: the first time the texts of `number` are drawn it scrolls the end
 * marker into view; after that, a new newest text scrolls there only when the view was within
 * 160 px of its end, so a reader who scrolled up is not pulled down. Gives the scroll handler
 * that keeps track of that distance.
 */
export function useKeepNewestInSight(
  number: string,
  newestId: string | undefined,
  area: RefObject<HTMLElement | null>,
  end: RefObject<HTMLElement | null>,
): () => void {
  const scrolledFor = useRef<string | null>(null);
  // The distance before the newest text changed: measured after it was drawn, the new text's
  // own height would count against it.
  const nearEnd = useRef(true);

  const measure = () => {
    const element = area.current;
    if (!element) return;
    nearEnd.current = element.scrollHeight - element.scrollTop - element.clientHeight < NEAR_END_PX;
  };

  useLayoutEffect(() => {
    if (newestId === undefined || !end.current) return;
    if (scrolledFor.current !== number) {
      end.current.scrollIntoView({ block: "end" });
      scrolledFor.current = number;
    } else if (nearEnd.current) {
      end.current.scrollIntoView({ block: "end" });
    }
    measure();
    // `measure` reads only refs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [number, newestId, end]);

  return measure;
}
