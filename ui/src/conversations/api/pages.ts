import type { InfiniteData } from "@tanstack/react-query";
import { isRecord } from "../../lib/isRecord";
import type { Message, MessagesPage } from "../types";
import { isMessage } from "./records";

/** The records of a page as the server sent them; a page without a list holds none. */
function rows(page: MessagesPage | undefined): readonly unknown[] {
  return Array.isArray(page?.data) ? page.data : [];
}

function idOf(row: unknown): string | undefined {
  return isRecord(row) && typeof row.id === "string" ? row.id : undefined;
}

/**
 * The loaded texts of a paged query, newest first, each text once. The server's list moves while
 * the user pages (new texts push older ones onto the next page), so a text can come on two pages;
 * the copy on the newer page is the fresher one and stays. A record without the fields the screens
 * rely on is left out, so a broken answer can never take the list or the view down.
 */
export function joinPages(data: InfiniteData<MessagesPage> | undefined): Message[] {
  if (!data) return [];
  const seen = new Set<string>();
  const joined: Message[] = [];
  for (const page of data.pages) {
    for (const row of checkedRows(page)) {
      if (seen.has(row.id)) continue;
      seen.add(row.id);
      joined.push(row);
    }
  }
  return joined;
}

// A live event brings a new first page and keeps the other page objects as they were: their
// records are checked once, not again at every event.
const checked = new WeakMap<object, readonly Message[]>();

function checkedRows(page: MessagesPage | undefined): readonly Message[] {
  if (!page || typeof page !== "object") return [];
  let valid = checked.get(page);
  if (!valid) {
    valid = rows(page).filter(isMessage);
    checked.set(page, valid);
  }
  return valid;
}

/**
 * Puts a freshly fetched first page in front of the loaded pages, without fetching the others.
 * Texts of the old first page that the new one no longer holds either moved down (they came after
 * the last text both pages hold, and stay) or were deleted (they came before it, and go). Gives
 * null when the new first page shares no text with what is loaded while older texts exist: more
 * texts arrived than a page holds, and only fetching every page again closes the gap.
 */
export function mergeNewestPage(
  data: InfiniteData<MessagesPage> | undefined,
  newest: MessagesPage,
): InfiniteData<MessagesPage> | null {
  const fresh = new Set(rows(newest).map(idOf));
  fresh.delete(undefined);
  const loaded = new Set(data?.pages.flatMap((page) => rows(page).map(idOf)));
  loaded.delete(undefined);
  // The whole list fits on the new first page, or nothing was loaded to keep.
  if (!data || !newest.hasMore || loaded.size === 0) return { pages: [newest], pageParams: [1] };
  if (![...fresh].some((id) => loaded.has(id))) return null;
  const [first, ...older] = data.pages;
  const old = rows(first);
  const lastKept = old.findLastIndex((row) => fresh.has(idOf(row)));
  const movedDown = old.slice(lastKept + 1).filter((row) => !fresh.has(idOf(row)));
  return {
    pages: [{ ...newest, data: [...rows(newest), ...movedDown] as Message[] }, ...older],
    pageParams: data.pageParams,
  };
}
