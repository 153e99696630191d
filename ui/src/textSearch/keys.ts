import { useEffect, type KeyboardEvent, type RefObject } from "react";

/**
 * A run of rows a search leads to (the conversations, then the texts), drawn by a virtualiser:
 * how many there are, and how to bring one into sight so that it is drawn.
 */
export type RowSegment = { readonly count: number; readonly reveal: (index: number) => void };

/** Where a row says its place among all the rows of a search. */
const PLACE = "data-result-index";

/** Ctrl+F or Meta+F anywhere on the screen puts the keyboard in the search, its text selected. */
export function useSearchShortcut(field: RefObject<HTMLInputElement | null>): void {
  useEffect(() => {
    function onKeyDown(event: globalThis.KeyboardEvent) {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.key.toLowerCase() !== "f") return;
      // A dialog keeps the keyboard while it is open.
      if (document.querySelector('[role="dialog"], [role="alertdialog"]')) return;
      event.preventDefault();
      field.current?.focus();
      field.current?.select();
    }
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [field]);
}

/** Stops waiting for the row asked for last. */
let stopWaiting = (): void => {};

/**
 * Focuses the row at `place` in `area`: now when it is drawn, else as soon as it is. The next key
 * (anywhere) stops the wait, so a row drawn late never takes the focus from where the user went on.
 */
function focusWhenDrawn(area: HTMLElement, place: number): void {
  stopWaiting();
  const find = () => area.querySelector<HTMLElement>(`[${PLACE}="${place}"] button`);
  const drawn = find();
  if (drawn) {
    drawn.focus();
    return;
  }
  const observer = new MutationObserver(() => {
    const row = find();
    if (!row) return;
    stopWaiting();
    row.focus();
  });
  const stop = () => {
    observer.disconnect();
    document.removeEventListener("keydown", stop, true);
    if (stopWaiting === stop) stopWaiting = () => {};
  };
  observer.observe(area, { childList: true, subtree: true, attributes: true, attributeFilter: [PLACE] });
  document.addEventListener("keydown", stop, true);
  stopWaiting = stop;
}

/** Brings the row at `place` (counted over every segment) into sight and gives it the focus. */
function goTo(area: HTMLElement | null, segments: readonly (RowSegment | null)[], place: number): boolean {
  if (!area || place < 0) return false;
  let first = 0;
  for (const segment of segments) {
    if (!segment) continue;
    if (place < first + segment.count) {
      segment.reveal(place - first);
      focusWhenDrawn(area, place);
      return true;
    }
    first += segment.count;
  }
  return false;
}

function total(segments: readonly (RowSegment | null)[]): number {
  return segments.reduce((sum, segment) => sum + (segment?.count ?? 0), 0);
}

/** In the search field: Escape empties a non-empty search, the down arrow goes to the first row. */
export function onSearchKeys(
  event: KeyboardEvent<HTMLInputElement>,
  search: string,
  clear: () => void,
  area: HTMLElement | null,
  segments: readonly (RowSegment | null)[],
): void {
  if (event.key === "Escape" && search !== "") {
    event.preventDefault();
    event.stopPropagation();
    clear();
  } else if (event.key === "ArrowDown") {
    if (goTo(area, segments, 0)) event.preventDefault();
  }
}

/**
 * Among the rows: the arrows move to the row below or above, Home and End to the first and the
 * last, also to rows the virtualiser has not drawn; above the first is the search field.
 */
export function onResultKeys(
  event: KeyboardEvent<HTMLElement>,
  area: HTMLElement | null,
  field: HTMLInputElement | null,
  segments: readonly (RowSegment | null)[],
): void {
  const moves: Record<string, (at: number) => number> = {
    ArrowDown: (at) => at + 1,
    ArrowUp: (at) => at - 1,
    Home: () => 0,
    End: () => total(segments) - 1,
  };
  const move = moves[event.key];
  if (!move || !(event.target instanceof HTMLElement)) return;
  const at = Number(event.target.closest(`[${PLACE}]`)?.getAttribute(PLACE) ?? Number.NaN);
  if (!Number.isInteger(at)) return;
  event.preventDefault();
  const next = move(at);
  if (next < 0) {
    stopWaiting();
    field?.focus();
  } else {
    goTo(area, segments, Math.min(next, total(segments) - 1));
  }
}
