import { useVirtualizer } from "@tanstack/react-virtual";
import { LoaderCircle } from "lucide-react";
import { useDeferredValue, useEffect, useId, useMemo, useRef, useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../components/ui/button";
import { messageTime } from "../conversations/display";
import type { Message } from "../conversations/types";
import { searchWords } from "./fold";
import { TextResultRow } from "./TextResultRow";
import type { RowSegment } from "./keys";
import { useFoundTexts } from "./useFoundTexts";
import { useOlderTextSearch } from "./useOlderTextSearch";

/** Every result row has the same height, so the list never measures. */
const ROW_HEIGHT = 64;
/** Searches shorter than this (in folded characters) would find nearly every text. */
const MIN_LENGTH = 2;

type Props = {
  search: string;
  /** The scrolling area the results sit in, below the conversations. */
  scrollElement: RefObject<HTMLElement | null>;
  /** The first page of the list the program has not loaded, or null when it has them all. */
  olderFrom: number | null;
  /** Stands for the loaded pages of the list: pages fetched for a search are kept while it is the same. */
  loadedPages: unknown;
  onOpenText: (number: string, id: string) => void;
  /** The position of the first result among all the rows a search leads to. */
  firstRow: number;
  /** Where the keyboard walk learns how many results there are and how to bring one into sight. */
  rows: RefObject<RowSegment | null>;
};

/** Whether a search looks for words in the texts. */
export function searchesTexts(search: string): boolean {
  return searchWords(search).join("").length >= MIN_LENGTH;
}

/** Two lists of ids, each newest first, as one. */
function mergeNewestFirst(
  first: readonly string[],
  second: readonly Message[],
  find: (id: string) => Message | undefined,
): string[] {
  const merged: string[] = [];
  let at = 0;
  for (const message of second) {
    const time = messageTime(message);
    for (; at < first.length; at += 1) {
      const id = first[at] as string;
      const known = find(id);
      if (known && messageTime(known) < time) break;
      merged.push(id);
    }
    merged.push(message.id);
  }
  merged.push(...first.slice(at));
  return merged;
}

/**
 * The texts that hold every word of the search: first among the loaded texts (searched away from
 * the page's thread, the answer shown when it comes), then in the older pages that the server is
 * asked for in the background, which the user can stop.
 */
export function TextSearchResults({ search, scrollElement, olderFrom, loadedPages, onOpenText, firstRow, rows }: Props) {
  const { t } = useTranslation();
  const headingId = useId();
  // The results follow the field when there is time.
  const deferred = useDeferredValue(search);
  const words = useMemo(() => (searchesTexts(deferred) ? searchWords(deferred) : []), [deferred]);
  const found = useFoundTexts(words);
  const older = useOlderTextSearch(words, olderFrom, loadedPages);
  const { texts } = found;
  // The texts of the older pages that are not loaded; looked at again with every new answer, since
  // the loaded texts change underneath (`texts` is the same object throughout).
  const extra = useMemo(
    () => new Map(older.found.filter((message) => !texts.has(message.id)).map((message) => [message.id, message])),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [older.found, texts, found.ids],
  );
  const results = useMemo(
    () => (extra.size === 0 ? found.ids : mergeNewestFirst(found.ids, [...extra.values()], (id) => texts.get(id))),
    [found.ids, extra, texts],
  );
  const messageOf = (id: string) => texts.get(id) ?? extra.get(id);

  const listRef = useRef<HTMLDivElement>(null);
  const [offset, setOffset] = useState(0);
  // The results start below the conversations: where, the virtualiser must know.
  useEffect(() => {
    const list = listRef.current;
    const area = scrollElement.current;
    if (!list || !area) return;
    const measure = () =>
      setOffset(list.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop);
    if (typeof ResizeObserver === "undefined") {
      const frame = requestAnimationFrame(measure);
      return () => cancelAnimationFrame(frame);
    }
    const observer = new ResizeObserver(measure);
    for (const child of area.children) observer.observe(child);
    observer.observe(area);
    return () => observer.disconnect();
  }, [scrollElement, words.length]);
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: results.length,
    getScrollElement: () => scrollElement.current,
    estimateSize: () => ROW_HEIGHT,
    getItemKey: (position) => results[position] ?? position,
    scrollMargin: offset,
    overscan: 4,
  });
  // The arrows reach every result, also those not drawn yet.
  useEffect(() => {
    rows.current = { count: results.length, reveal: (position) => virtualizer.scrollToIndex(position) };
    return () => {
      rows.current = null;
    };
  }, [rows, results.length, virtualizer]);

  if (words.length === 0) return null;
  const labels = { hiddenNumber: t("messages.hiddenNumber"), you: t("threads.you") };
  const count = t("search.found", { count: results.length });
  const searching = found.pending || older.status === "running";
  return (
    <section
      aria-labelledby={headingId}
      data-testid="text-results"
      data-search-place={texts.client.place}
      aria-busy={found.pending}
      className="mt-2"
    >
      <div className="flex items-baseline justify-between px-3 pb-1">
        <h2 id={headingId} className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">
          {t("search.texts")}
        </h2>
        <p role="status" data-testid="text-results-count" className="text-xs text-muted-foreground">
          {count}
        </p>
      </div>
      {results.length === 0 && !searching && (
        <p className="px-3 py-2 text-sm text-muted-foreground">{t("search.none")}</p>
      )}
      <div
        ref={listRef}
        role="list"
        aria-label={count}
        className="relative w-full"
        style={{ height: virtualizer.getTotalSize() }}
      >
        {virtualizer.getVirtualItems().map((item) => {
          const id = results[item.index];
          const message = id === undefined ? undefined : messageOf(id);
          if (!message) return null;
          return (
            <div
              key={item.key}
              role="listitem"
              aria-setsize={results.length}
              aria-posinset={item.index + 1}
              data-result-index={firstRow + item.index}
              className="absolute top-0 left-0 w-full"
              style={{ height: item.size, transform: `translateY(${item.start - offset}px)` }}
            >
              <TextResultRow message={message} words={found.words} {...labels} onOpen={onOpenText} />
            </div>
          );
        })}
      </div>
      {older.status === "running" && (
        <div data-testid="searching-older" className="flex items-center gap-2 px-3 py-2 text-sm text-muted-foreground">
          <LoaderCircle aria-hidden className="size-4 shrink-0 animate-spin" />
          <span className="flex-1">{t("search.searchingOlder")}</span>
          <Button variant="ghost" size="sm" data-testid="stop-older" onClick={older.stop}>
            {t("search.stop")}
          </Button>
        </div>
      )}
      {older.status === "stopped" && (
        <Button
          variant="ghost"
          size="sm"
          data-testid="search-older"
          className="mt-1 w-full text-primary"
          onClick={older.resume}
        >
          {t("search.searchOlder")}
        </Button>
      )}
    </section>
  );
}
