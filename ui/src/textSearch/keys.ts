import { useEffect, type KeyboardEvent, type RefObject } from "react";

/** The rows a search leads to, in the order they are drawn: conversations, then texts. */
const RESULT = "button[data-number], [data-testid=text-result]";

function rows(area: HTMLElement | null): HTMLElement[] {
  return area ? [...area.querySelectorAll<HTMLElement>(RESULT)] : [];
}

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

/** In the search field: Escape empties a non-empty search, the down arrow goes to the first row. */
export function onSearchKeys(
  event: KeyboardEvent<HTMLInputElement>,
  search: string,
  clear: () => void,
  area: HTMLElement | null,
): void {
  if (event.key === "Escape" && search !== "") {
    event.preventDefault();
    event.stopPropagation();
    clear();
  } else if (event.key === "ArrowDown") {
    const first = rows(area)[0];
    if (!first) return;
    event.preventDefault();
    first.focus();
  }
}

/** Among the rows: the arrows move to the row below or above; above the first is the search. */
export function onResultKeys(
  event: KeyboardEvent<HTMLElement>,
  area: HTMLElement | null,
  field: HTMLInputElement | null,
): void {
  if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
  const all = rows(area);
  const at = all.findIndex((row) => row === document.activeElement);
  if (at < 0) return;
  event.preventDefault();
  const next = event.key === "ArrowDown" ? all[at + 1] : at === 0 ? field : all[at - 1];
  next?.focus();
}
