import { useCallback, useLayoutEffect, useRef, type RefObject } from "react";

/** Within this distance of the end, a new text scrolls the view down to it. */
const NEAR_END_PX = 160;

/** Where a row of the drawn list starts, in px from the top of the scrolled content. */
export type RowStart = (key: string) => number | undefined;

/** The first row in sight and how far above the top of the view it starts. */
export type Anchor = { key: string; offset: number };

/**
 * Keeps the view where the reader wants it, for a list whose rows are drawn only while in sight:
 *
 * - the first time the texts of `number` are drawn it scrolls to the end, and keeps at the end
 *   while rows above it settle their measured heights;
 * - after that, when the newest text changes, it scrolls to the end only when the view was within
 *   160 px of it, so a reader who scrolled up is not pulled down;
 * - when rows come in above (earlier texts loaded, or a refresh), the row that was at the top of
 *   the view stays where it was: the web view does no scroll anchoring of its own.
 *
 * `keys` are the rows' keys in order and `totalSize` the list's height; `firstInSight` must read
 * the row at the top from the rows' offsets, not from the rows drawn: those follow a scroll a
 * moment later, and a row far below the view would be held in its place. Gives the scroll
 * handler, which notes the distance to the end and the row at the top, and `hold`, which keeps a
 * row the view was moved to where it is until the reader scrolls away (the newest text no longer
 * pulls the view down, and the rows settling their heights around it do not move it).
 *
 * While the view is not drawn (the window hidden in the tray) it has no height: nothing is noted
 * or moved then, so the reader finds the view as they left it.
 */
export function useKeepNewestInSight(
  number: string,
  newestId: string | undefined,
  keys: readonly string[],
  totalSize: number,
  area: RefObject<HTMLElement | null>,
  rowStart: RowStart,
  firstInSight: () => Anchor | null,
): { onScroll: () => void; hold: (row: Anchor) => void } {
  const scrolledFor = useRef<string | null>(null);
  // Measured before the newest text changed: measured after, its own height would count against it.
  const nearEnd = useRef(true);
  const anchor = useRef<Anchor | null>(null);

  // A row the view was brought to stays where it was put until the reader scrolls away from it.
  const held = useRef(false);

  const note = () => {
    const element = area.current;
    if (!element || element.clientHeight === 0) return;
    if (held.current && anchor.current) {
      // The scroll that brought it there, or one that kept it there while rows settled.
      const start = rowStart(anchor.current.key);
      if (start !== undefined && Math.abs(start - element.scrollTop - anchor.current.offset) <= 1) return;
      held.current = false;
    }
    nearEnd.current = element.scrollHeight - element.scrollTop - element.clientHeight < NEAR_END_PX;
    anchor.current = firstInSight();
  };

  useLayoutEffect(() => {
    const element = area.current;
    if (!element || newestId === undefined || element.clientHeight === 0) return;
    const toEnd = () => {
      element.scrollTo({ top: element.scrollHeight });
    };
    if (scrolledFor.current !== number) {
      scrolledFor.current = number;
      nearEnd.current = true;
      held.current = false;
      toEnd();
    } else if (nearEnd.current) {
      // A new newest text near the end, or rows settling while the reader stays at the end.
      toEnd();
    } else if (anchor.current) {
      const start = rowStart(anchor.current.key);
      if (start !== undefined) {
        const top = start - anchor.current.offset;
        if (Math.abs(element.scrollTop - top) > 1) element.scrollTo({ top });
      }
    }
    note();
    // `note` and `rowStart` read the list as it is drawn now; the keys and the size say when.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [number, newestId, keys, totalSize, area]);

  const hold = useCallback((row: Anchor) => {
    nearEnd.current = false;
    anchor.current = row;
    held.current = true;
  }, []);
  return { onScroll: note, hold };
}
