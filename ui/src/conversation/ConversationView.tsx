import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { Composer, type InlineReply } from "../compose/Composer";
import { loadedMessages, useConversationMessages } from "../conversations/api/messages";
import { isHiddenNumber } from "../conversations/display";
import { ConversationHeader } from "./ConversationHeader";
import { MessageList } from "./MessageList";
import { useActiveThread } from "./useActiveThread";
import { useMarkSeen } from "./useMarkSeen";
import type { RevealRequest } from "./useRevealMessage";

type Props = {
  number: string;
  /** A text to scroll to and highlight, such as one chosen among the search's results. */
  reveal?: RevealRequest;
  /** Changes whenever the reply box is to take the keyboard (a notification was acted on). */
  focusReply?: number;
  /** A reply written in a notification, to send as the reply box does. */
  inlineReply?: InlineReply;
};

/**
 * One conversation: its texts oldest first, with day separators, and the reply area below. The
 * texts scroll in a list of their own, so that scrolling draws again only the rows that come into
 * sight, never the header or the reply box.
 */
export function ConversationView({ number, reveal, focusReply, inlineReply }: Props) {
  const { t } = useTranslation();
  const query = useConversationMessages(number);
  const texts = useMemo(() => loadedMessages(query.data).reverse(), [query.data]);
  const newest = texts.at(-1);
  const hidden = isHiddenNumber(number);
  useActiveThread(number);
  useMarkSeen(number, newest?.id);

  return (
    <div data-testid="conversation-view" data-number={number} className="flex min-h-0 flex-1 flex-col">
      <ConversationHeader number={number} phone={newest?.deviceName} />
      <MessageList number={number} texts={texts} query={query} reveal={reveal} />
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
