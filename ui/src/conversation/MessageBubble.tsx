import { Copy, Lock, MoreHorizontal, Trash2 } from "lucide-react";
import { memo, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import {
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuRoot,
  DropdownMenuTrigger,
} from "../components/ui/dropdown-menu";
import { Tooltip } from "../components/ui/tooltip";
import { formatDateTime, formatTime } from "../conversations/dates";
import { messageTime } from "../conversations/display";
import type { Message } from "../conversations/types";
import { cn } from "../lib/cn";
import { useLive } from "../live/LiveProvider";
import { toApiError } from "../session/apiError";
import { useSession } from "../session/SessionProvider";
import { statusKey, statusTone, type StatusTone } from "./bubbleState";
import { copyText } from "./copyText";

const toneClass: Record<StatusTone, string> = {
  error: "text-destructive",
  muted: "text-muted-foreground",
  // On the page's background the warning colour stays under 4.5:1 at this size; on the card
  // colour it passes, so the word sits on a small card.
  warning: "rounded-sm bg-card px-1 text-warning",
};

type Props = {
  message: Message;
  /** Show the delivery state under an outgoing text. */
  showState: boolean;
  /** The text the user asked to see, marked for a moment. */
  highlighted?: boolean;
};

/** The fields a bubble draws; a text whose fields are all the same is not drawn again. */
function showsTheSame(a: Props, b: Props): boolean {
  const x = a.message;
  const y = b.message;
  return (
    a.showState === b.showState &&
    a.highlighted === b.highlighted &&
    x.id === y.id &&
    x.type === y.type &&
    x.status === y.status &&
    x.message === y.message &&
    x.isE2EEncrypted === y.isE2EEncrypted &&
    x.createdAt === y.createdAt &&
    x.receivedAt === y.receivedAt &&
    x.errorMessage === y.errorMessage
  );
}

/**
 * One text: its bubble, time, delivery state and the actions menu beside it. The tooltip and the
 * menu are built only once the pointer or the keyboard reaches the text, so a long conversation
 * costs one plain element per text until then.
 */
export const MessageBubble = memo(function MessageBubble({ message, showState, highlighted = false }: Props) {
  const { t } = useTranslation();
  const [reached, setReached] = useState(false);
  // Reached by the keyboard: the focus moves on to the menu's button once it is built.
  const focusTrigger = useRef(false);
  const trigger = useRef<HTMLButtonElement>(null);
  useLayoutEffect(() => {
    if (reached && focusTrigger.current) {
      focusTrigger.current = false;
      trigger.current?.focus();
    }
  }, [reached]);
  const { request } = useSession();
  const { refreshTexts } = useLive();
  const outgoing = message.type === "outgoing";
  const time = messageTime(message);
  const key = statusKey(message.status);

  const remove = async () => {
    try {
      await request("DELETE", `/messages/${encodeURIComponent(message.id)}`);
    } catch (failure) {
      const error = toApiError(failure);
      // The server's own words when it gave any.
      const said = error.message.trim();
      toast.error(error.status === 0 ? t("errors.network") : said || t("thread.deleteFailed"));
      return;
    }
    toast.success(t("thread.deleted"));
    refreshTexts("full");
  };

  const copy = async () => {
    if (await copyText(message.message)) toast.success(t("common.copied"));
  };

  const bubble = (
    <div
      data-part="bubble"
      className={cn(
        "min-w-0 rounded-2xl px-3.5 py-2 text-sm whitespace-pre-wrap break-words select-text [overflow-wrap:anywhere]",
        "transition-shadow duration-500",
        highlighted && "ring-2 ring-ring ring-offset-2 ring-offset-background",
        outgoing
          ? "rounded-br-md bg-bubble text-bubble-foreground"
          : "rounded-bl-md border border-border bg-card text-card-foreground",
      )}
    >
      {message.isE2EEncrypted ? (
        <span className="flex items-center gap-1.5 italic opacity-75">
          <Lock aria-hidden className="size-3.5 shrink-0" />
          {t("messages.encrypted")}
        </span>
      ) : (
        message.message
      )}
    </div>
  );
  const triggerProps = {
    "aria-label": t("thread.actions"),
    "data-testid": "text-actions",
    className:
      "inline-flex size-7 shrink-0 cursor-pointer items-center justify-center rounded-md text-muted-foreground opacity-0 outline-none group-hover:opacity-100 hover:bg-accent focus-visible:opacity-100 focus-visible:ring-2 focus-visible:ring-ring data-[state=open]:opacity-100",
  };

  return (
    <div
      data-message-id={message.id}
      data-type={message.type}
      data-highlighted={highlighted ? "true" : undefined}
      className={cn("group flex flex-col", outgoing ? "items-end" : "items-start")}
      onPointerEnter={() => setReached(true)}
    >
      <div className={cn("flex max-w-[75%] items-center gap-1", outgoing && "flex-row-reverse")}>
        {reached ? (
          <Tooltip content={formatDateTime(time)} side={outgoing ? "left" : "right"}>
            {bubble}
          </Tooltip>
        ) : (
          bubble
        )}
        {!reached ? (
          <button
            type="button"
            {...triggerProps}
            aria-haspopup="menu"
            onFocus={() => {
              focusTrigger.current = true;
              setReached(true);
            }}
          >
            <MoreHorizontal aria-hidden className="size-4" />
          </button>
        ) : (
          <DropdownMenuRoot>
            <DropdownMenuTrigger ref={trigger} {...triggerProps}>
              <MoreHorizontal aria-hidden className="size-4" />
            </DropdownMenuTrigger>
            <DropdownMenuContent align={outgoing ? "end" : "start"} className="min-w-44">
              {!message.isE2EEncrypted && (
                <DropdownMenuItem onSelect={() => void copy()}>
                  <Copy aria-hidden />
                  {t("thread.copy")}
                </DropdownMenuItem>
              )}
              <DropdownMenuItem
                onSelect={() => void remove()}
                className="text-destructive data-[highlighted]:text-destructive [&_svg]:text-destructive! data-[highlighted]:bg-destructive/10"
              >
                <Trash2 aria-hidden />
                {t("common.delete")}
              </DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenuRoot>
        )}
      </div>
      <div className="mt-0.5 px-1 text-[0.6875rem] text-muted-foreground">
        {formatTime(time)}
        {outgoing && showState && (
          <>
            {" · "}
            <span data-part="status" data-tone={statusTone(message.status)} className={toneClass[statusTone(message.status)]}>
              {key ? t(key) : message.status}
            </span>
          </>
        )}
      </div>
      {outgoing && message.status === "failed" && message.errorMessage && (
        <p data-part="error" className="px-1 text-right text-xs text-destructive">
          {message.errorMessage}
        </p>
      )}
    </div>
  );
}, showsTheSame);
