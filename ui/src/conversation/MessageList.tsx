import { useVirtualizer } from "@tanstack/react-virtual";
import { useCallback, useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../components/ui/button";
import type { useConversationMessages } from "../conversations/api/messages";
import { formatDay } from "../conversations/dates";
import { messageTime } from "../conversations/display";
import type { Message } from "../conversations/types";
import { startsNewDay, textsShowingState } from "./bubbleState";
import type { ScrollToMessage } from "./messageScroller";
import { MessageBubble } from "./MessageBubble";
import { useKeepNewestInSight } from "./useKeepNewestInSight";
import { useRevealMessage, type RevealRequest } from "./useRevealMessage";

const PLACEHOLDER_BUBBLES = 3;
/** A first guess at a row's height; every drawn row is measured. */
const ESTIMATED_ROW_PX = 64;
/** Space above the first row and below the last. */
const EDGE_PX = 16;
const EARLIER = "earlier";

type Props = {
  number: string;
  /** The loaded texts, oldest first. */
  texts: readonly Message[];
  /** The conversation's pages, as loaded. */
  query: ReturnType<typeof useConversationMessages>;
  /** A text to scroll to and highlight, such as one chosen among the search's results. */
  reveal?: RevealRequest;
};

/**
 * The texts of one conversation, scrolled. Only the rows in sight (and a few around them) are
 * drawn, so a conversation of thousands of texts costs what a screenful does.
 */
export function MessageList({ number, texts, query, reveal }: Props) {
  const { t } = useTranslation();
  const showingState = useMemo(() => textsShowingState(texts), [texts]);
  const newest = texts.at(-1);
  const hasEarlier = query.hasNextPage;

  // The rows: the button for earlier texts while there are any, then the texts.
  const keys = useMemo(
    () => (hasEarlier ? [EARLIER, ...texts.map((text) => text.id)] : texts.map((text) => text.id)),
    [hasEarlier, texts],
  );
  const first = hasEarlier ? 1 : 0;

  const areaRef = useRef<HTMLDivElement>(null);
  // The virtualiser hands back functions that change with every scroll; React Compiler must not
  // memoise around them.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: keys.length,
    getScrollElement: () => areaRef.current,
    estimateSize: () => ESTIMATED_ROW_PX,
    getItemKey: (index) => keys[index] ?? index,
    paddingStart: EDGE_PX,
    overscan: 6,
  });
  const rowStart = useCallback(
    (key: string) => {
      const index = keys.indexOf(key);
      return index < 0 ? undefined : virtualizer.measurementsCache[index]?.start;
    },
    [keys, virtualizer],
  );
  // By offset: the rows drawn follow the scroll only once the virtualiser has seen it.
  const firstInSight = () => {
    const top = areaRef.current?.scrollTop ?? 0;
    const row = virtualizer.getVirtualItemForOffset(top);
    return row ? { key: String(row.key), offset: row.start - top } : null;
  };
  const totalSize = virtualizer.getTotalSize();
  const { onScroll, hold } = useKeepNewestInSight(number, newest?.id, keys, totalSize, areaRef, rowStart, firstInSight);
  // A text that is not drawn has no element yet: its row's offset comes from the virtualiser.
  const scrollToMessage = useCallback<ScrollToMessage>(
    (id) => {
      const index = keys.indexOf(id);
      const element = areaRef.current;
      if (index < 0 || !element) return false;
      const target = virtualizer.getOffsetForIndex(index, "center");
      const start = virtualizer.measurementsCache[index]?.start;
      if (!target || start === undefined) return false;
      // Scrolled here and held: the rows around it settle their heights without moving it, and
      // newer texts do not pull the view down, until the reader scrolls away.
      element.scrollTo({ top: target[0] });
      hold({ key: id, offset: start - element.scrollTop });
      return true;
    },
    [keys, virtualizer, hold],
  );
  const highlighted = useRevealMessage(reveal, texts, query, scrollToMessage);

  return (
    <div
      ref={areaRef}
      onScroll={onScroll}
      data-testid="conversation-texts"
      className="min-h-0 flex-1 overflow-y-auto [overflow-anchor:none]"
    >
      {texts.length === 0 && (
        <div className="flex flex-col gap-2 px-5 pt-4">
          {query.isPending &&
            Array.from({ length: PLACEHOLDER_BUBBLES }, (_, index) => (
              <div
                key={index}
                aria-hidden
                data-testid="bubble-placeholder"
                className={`h-10 w-2/5 animate-pulse rounded-2xl bg-muted ${index % 2 ? "self-end" : "self-start"}`}
              />
            ))}
          {query.isError && <p role="alert" className="text-center text-sm text-destructive">{t("errors.load")}</p>}
          {query.isSuccess && (
            <p className="py-8 text-center text-sm text-muted-foreground">{t("thread.noTexts")}</p>
          )}
        </div>
      )}
      {texts.length > 0 && query.isError && (
        <p role="alert" className="px-5 pt-4 text-center text-sm text-destructive">
          {t("errors.load")}
        </p>
      )}
      <div className="relative w-full" style={{ height: totalSize }}>
        {virtualizer.getVirtualItems().map((item) => {
          const style = { transform: `translateY(${item.start}px)` };
          if (item.key === EARLIER) {
            return (
              <div
                key={item.key}
                ref={virtualizer.measureElement}
                data-index={item.index}
                className="absolute top-0 left-0 flex w-full justify-center px-5 pb-2"
                style={style}
              >
                <Button
                  variant="ghost"
                  size="sm"
                  data-testid="load-earlier"
                  className="text-primary"
                  disabled={query.isFetchingNextPage}
                  onClick={() => void query.fetchNextPage()}
                >
                  {t("thread.loadEarlier")}
                </Button>
              </div>
            );
          }
          const index = item.index - first;
          const message = texts[index];
          if (!message) return null;
          const time = messageTime(message);
          const previous = texts[index - 1];
          return (
            <div
              key={item.key}
              ref={virtualizer.measureElement}
              data-index={item.index}
              className="absolute top-0 left-0 flex w-full flex-col px-5 pb-2"
              style={style}
            >
              {startsNewDay(time, previous && messageTime(previous)) && (
                <div
                  aria-hidden
                  data-testid="day-separator"
                  className="my-2 self-center rounded-full bg-muted px-3 py-0.5 text-xs text-muted-foreground"
                >
                  {formatDay(time)}
                </div>
              )}
              <MessageBubble
                message={message}
                showState={showingState.has(message.id)}
                highlighted={message.id === highlighted}
              />
            </div>
          );
        })}
      </div>
      <div data-testid="conversation-end" className="h-px" />
      <div aria-hidden style={{ height: EDGE_PX }} />
    </div>
  );
}
