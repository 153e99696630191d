import { CircleAlert, Lock } from "lucide-react";
import { memo } from "react";
import { cn } from "../lib/cn";
import { formatListTime } from "./dates";
import { messageTime } from "./display";
import type { Conversation } from "./types";

/** The row's fixed texts in the UI's language, shared by every row. */
export type RowLabels = {
  readonly hiddenNumber: string;
  readonly failed: string;
  readonly you: string;
  readonly encrypted: string;
  readonly unread: string;
};

type Props = {
  conversation: Conversation;
  /** The contact's name for the number, when it has one. */
  name?: string | undefined;
  /** Shows the number after the name, when the name alone does not tell the row apart. */
  showNumber?: boolean;
  labels: RowLabels;
  selected: boolean;
  unread: boolean;
  onSelect: (number: string) => void;
};

/** One conversation in the list: title, time and a one-line preview of its newest text. */
export const ConversationRow = memo(function ConversationRow({
  conversation,
  name,
  showNumber = false,
  labels,
  selected,
  unread,
  onSelect,
}: Props) {
  const { last, number, hidden } = conversation;
  const outgoing = last.type === "outgoing";
  return (
    <button
      type="button"
      data-number={number}
      data-unread={unread ? "true" : undefined}
      aria-current={selected ? "true" : undefined}
      onClick={() => onSelect(number)}
      className={cn(
        "flex h-full w-full cursor-pointer flex-col justify-center gap-0.5 rounded-md px-3 text-left outline-none",
        "hover:bg-sidebar-accent/60 focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-inset",
        selected && "bg-sidebar-accent text-sidebar-accent-foreground hover:bg-sidebar-accent",
      )}
    >
      <span className="flex items-baseline gap-2">
        <span data-part="title" className={cn("min-w-0 flex-1 truncate text-sm", unread && "font-bold")}>
          {hidden ? labels.hiddenNumber : (name ?? number)}
          {!hidden && name !== undefined && showNumber && (
            <span data-part="number" className="ml-1.5 text-xs font-normal text-muted-foreground">
              {number}
            </span>
          )}
        </span>
        <span
          className={cn(
            "shrink-0 text-xs",
            unread ? "font-bold text-primary" : "text-muted-foreground",
          )}
        >
          {formatListTime(messageTime(last))}
        </span>
      </span>
      <span className="flex items-center gap-1 text-xs text-muted-foreground">
        {outgoing && last.status === "failed" && (
          <CircleAlert
            role="img"
            aria-label={labels.failed}
            className="size-3.5 shrink-0 text-destructive"
          />
        )}
        {last.isE2EEncrypted && <Lock aria-hidden className="size-3.5 shrink-0" />}
        <span data-part="preview" className="min-w-0 flex-1 truncate">
          {outgoing && labels.you}
          {last.isE2EEncrypted ? labels.encrypted : last.message}
        </span>
        {unread && (
          <span
            role="img"
            aria-label={labels.unread}
            className="size-2 shrink-0 rounded-full bg-primary"
          />
        )}
      </span>
    </button>
  );
});
