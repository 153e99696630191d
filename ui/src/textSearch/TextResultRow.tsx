import { memo } from "react";
import { formatListTime } from "../conversations/dates";
import { isHiddenNumber, messageTime } from "../conversations/display";
import type { Message } from "../conversations/types";
import { excerpt } from "./match";

type Props = {
  message: Message;
  words: readonly string[];
  hiddenNumber: string;
  you: string;
  onOpen: (number: string, id: string) => void;
};

/** One text found: its conversation and time, and an excerpt with the words marked. */
export const TextResultRow = memo(function TextResultRow({ message, words, hiddenNumber, you, onOpen }: Props) {
  const number = message.phoneNumber;
  return (
    <button
      type="button"
      data-testid="text-result"
      data-message-id={message.id}
      data-conversation={number}
      onClick={() => onOpen(number, message.id)}
      className="flex h-full w-full cursor-pointer flex-col justify-center gap-0.5 rounded-md px-3 text-left outline-none hover:bg-sidebar-accent/60 focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-inset"
    >
      <span className="flex items-baseline gap-2">
        <span data-part="title" className="min-w-0 flex-1 truncate text-sm">
          {isHiddenNumber(number) ? hiddenNumber : number}
        </span>
        <span className="shrink-0 text-xs text-muted-foreground">{formatListTime(messageTime(message))}</span>
      </span>
      <span data-part="excerpt" className="line-clamp-2 text-xs break-words text-muted-foreground">
        {message.type === "outgoing" && you}
        {excerpt(message.message, words).map((piece, index) =>
          piece.match ? (
            <mark key={index} className="rounded-sm bg-primary/15 px-px font-semibold text-foreground">
              {piece.text}
            </mark>
          ) : (
            <span key={index}>{piece.text}</span>
          ),
        )}
      </span>
    </button>
  );
});
