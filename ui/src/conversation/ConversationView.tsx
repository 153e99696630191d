import { Fragment, useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../components/ui/button";
import { Composer, type InlineReply } from "../compose/Composer";
import { loadedMessages, useConversationMessages } from "../conversations/api/messages";
import { formatDay } from "../conversations/dates";
import { isHiddenNumber, messageTime } from "../conversations/display";
import { startsNewDay, textsShowingState } from "./bubbleState";
import { ConversationHeader } from "./ConversationHeader";
import { useScrollToMessage } from "./messageScroller";
import { MessageBubble } from "./MessageBubble";
import { useActiveThread } from "./useActiveThread";
import { useKeepNewestInSight } from "./useKeepNewestInSight";
import { useMarkSeen } from "./useMarkSeen";
import { useRevealMessage, type RevealRequest } from "./useRevealMessage";

const PLACEHOLDER_BUBBLES = 3;

type Props = {
  number: string;
  /** A text to scroll to and highlight, such as one chosen among the search's results. */
  reveal?: RevealRequest;
  /** Changes whenever the reply box is to take the keyboard (a notification was acted on). */
  focusReply?: number;
  /** A reply written in a notification, to send as the reply box does. */
  inlineReply?: InlineReply;
};

/** One conversation: its texts oldest first, with day separators, and the reply area below. */
export function ConversationView({ number, reveal, focusReply, inlineReply }: Props) {
  const { t } = useTranslation();
  const query = useConversationMessages(number);
  const texts = useMemo(() => loadedMessages(query.data).reverse(), [query.data]);
  const showingState = useMemo(() => textsShowingState(texts), [texts]);
  const newest = texts.at(-1);
  const hidden = isHiddenNumber(number);

  const areaRef = useRef<HTMLDivElement>(null);
  const endRef = useRef<HTMLDivElement>(null);
  const onScroll = useKeepNewestInSight(number, newest?.id, areaRef, endRef);
  const scrollToMessage = useScrollToMessage(areaRef);
  const highlighted = useRevealMessage(reveal, texts, query, scrollToMessage);
  useActiveThread(number);
  useMarkSeen(number, newest?.id);

  return (
    <div data-testid="conversation-view" data-number={number} className="flex min-h-0 flex-1 flex-col">
      <ConversationHeader number={number} phone={newest?.deviceName} />
      <div
        ref={areaRef}
        onScroll={onScroll}
        data-testid="conversation-texts"
        className="min-h-0 flex-1 overflow-y-auto px-5 py-4"
      >
        <div className="flex flex-col gap-2">
          {query.hasNextPage && (
            <Button
              variant="ghost"
              size="sm"
              data-testid="load-earlier"
              className="self-center text-primary"
              disabled={query.isFetchingNextPage}
              onClick={() => void query.fetchNextPage()}
            >
              {t("thread.loadEarlier")}
            </Button>
          )}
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
          {query.isSuccess && texts.length === 0 && (
            <p className="py-8 text-center text-sm text-muted-foreground">{t("thread.noTexts")}</p>
          )}
          {texts.map((message, index) => {
            const time = messageTime(message);
            const previous = texts[index - 1];
            return (
              <Fragment key={message.id}>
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
              </Fragment>
            );
          })}
          <div ref={endRef} data-testid="conversation-end" className="h-px shrink-0" />
        </div>
      </div>
      <footer className="shrink-0 empty:hidden">
        {hidden ? (
          <p className="border-t border-border bg-card px-5 py-4 text-center text-sm text-muted-foreground">
            {t("thread.hiddenNumberText")}
          </p>
        ) : (
          <Composer
            number={number}
            texts={texts}
            focusRequest={focusReply}
            inlineReply={query.isSuccess ? inlineReply : undefined}
          />
        )}
      </footer>
    </div>
  );
}
