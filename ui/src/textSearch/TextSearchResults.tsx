import { useVirtualizer } from "@tanstack/react-virtual";
import { LoaderCircle } from "lucide-react";
import { useDeferredValue, useEffect, useId, useMemo, useRef, useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../components/ui/button";
import { messageTime } from "../conversations/display";
import type { Message } from "../conversations/types";
import { searchWords } from "./fold";
import { TextResultRow } from "./TextResultRow";
import { useLoadedTexts } from "./useLoadedTexts";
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
};

/** Whether a search looks for words in the texts. */
export function searchesTexts(search: string): boolean {
  return searchWords(search).join("").length >= MIN_LENGTH;
}

function newestFirst(a: Message, b: Message): number {
  const ta = messageTime(a);
  const tb = messageTime(b);
  return ta < tb ? 1 : ta > tb ? -1 : 0;
}

/**
 * The texts that hold every word of the search: first among the loaded texts, at once, then in
 * the older pages that the server is asked for in the background, which the user can stop.
 */
export function TextSearchResults({ search, scrollElement, olderFrom, loadedPages, onOpenText }: Props) {
  const { t } = useTranslation();
  const headingId = useId();
  // Typing is never held up by the search: the results follow the field when there is time.
  const deferred = useDeferredValue(search);
  const words = useMemo(() => (searchesTexts(deferred) ? searchWords(deferred) : []), [deferred]);
  const loadedTexts = useLoadedTexts();
  const { index } = loadedTexts;
  const loaded = useMemo(() => loadedTexts.index.search(words), [loadedTexts, words]);
  const older = useOlderTextSearch(words, olderFrom, loadedPages);
  const results = useMemo(() => {
    const extra = older.found.filter((message) => !index.has(message.id));
    return extra.length === 0 ? loaded : [...loaded, ...extra].sort(newestFirst);
  }, [loaded, older.found, index]);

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
    getItemKey: (position) => results[position]?.id ?? position,
    scrollMargin: offset,
    overscan: 4,
  });

  if (words.length === 0) return null;
  const labels = { hiddenNumber: t("messages.hiddenNumber"), you: t("threads.you") };
  const count = t("search.found", { count: results.length });
  return (
    <section aria-labelledby={headingId} data-testid="text-results" className="mt-2">
      <div className="flex items-baseline justify-between px-3 pb-1">
        <h2 id={headingId} className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">
          {t("search.texts")}
        </h2>
        <p role="status" data-testid="text-results-count" className="text-xs text-muted-foreground">
          {count}
        </p>
      </div>
      {results.length === 0 && older.status !== "running" && (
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
          const message = results[item.index];
          if (!message) return null;
          return (
            <div
              key={item.key}
              role="listitem"
              aria-setsize={results.length}
              aria-posinset={item.index + 1}
              className="absolute top-0 left-0 w-full"
              style={{ height: item.size, transform: `translateY(${item.start - offset}px)` }}
            >
              <TextResultRow message={message} words={words} {...labels} onOpen={onOpenText} />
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
