import { SendHorizontal } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Button } from "../components/ui/button";
import { Tooltip } from "../components/ui/tooltip";
import { sendablePhones, usePhones } from "../phones/api/phones";
import type { Message } from "../conversations/types";
import { EncryptToggle } from "./EncryptToggle";
import { encryptionStatus } from "./encryption";
import { SenderPicker } from "./SenderPicker";
import { chosenSender, replySubscription, suggestedSender } from "./sender";
import { SmsCounter } from "./SmsCounter";
import { useReplyDraft } from "./replyDrafts";

/** The longest text the box takes. */
export const MAX_TEXT_LENGTH = 1600;
/** The box grows with its text up to this height, then scrolls. */
const MAX_HEIGHT_PX = 160;

/** A reply the user wrote elsewhere (in a notification), with a new `nonce` for each one. */
export type InlineReply = { readonly text: string; readonly nonce: number };

type Props = {
  /** The conversation's number. */
  number: string;
  /** Its loaded texts, oldest first. */
  texts: readonly Message[];
  /** Changes whenever the box is to take the keyboard. */
  focusRequest?: number;
  /** Sent once, as if typed into the box; it stays in the box when the send fails. */
  inlineReply?: InlineReply;
};

/**
 * The reply box under an open conversation. What it holds is the conversation's draft, kept when
 * the user switches away, and a send keeps running when the box goes away.
 */
export function Composer({ number, texts, focusRequest, inlineReply }: Props) {
  const { t } = useTranslation();
  const phones = usePhones();
  const { draft, update, sendingFor, sendReply } = useReplyDraft(number);
  const { text, pickedId, wantsEncryption } = draft;
  // This box's text is on its way; a reply from another conversation only holds the button.
  const busy = sendingFor === number;
  const sendingElsewhere = sendingFor !== null && !busy;
  const field = useRef<HTMLTextAreaElement>(null);

  // The box takes the keyboard when a conversation opens and again when its send ends (the field
  // is disabled while it runs).
  useEffect(() => {
    if (!busy) field.current?.focus();
  }, [number, busy, focusRequest]);

  useLayoutEffect(() => {
    const area = field.current;
    if (!area) return;
    area.style.height = "auto";
    const height = Math.min(area.scrollHeight, MAX_HEIGHT_PX);
    area.style.height = `${height}px`;
    area.style.overflowY = area.scrollHeight > MAX_HEIGHT_PX ? "auto" : "hidden";
  }, [text]);

  const candidates = sendablePhones(phones.data ?? []);
  const sender = chosenSender(candidates, pickedId, suggestedSender(candidates, texts.at(-1)?.deviceId));
  const status = encryptionStatus(sender);
  const trimmed = text.trim();

  // A reply from a notification goes out once the phones are known, as the box would send it; it
  // becomes the box's draft first, so it stays there when it cannot go.
  const repliedTo = useRef<number | null>(null);
  useEffect(() => {
    if (!inlineReply || repliedTo.current === inlineReply.nonce || !phones.isSuccess) return;
    repliedTo.current = inlineReply.nonce;
    const next = update({ text: inlineReply.text });
    const value = inlineReply.text.trim();
    if (!sender) {
      toast.error(t("compose.noPhone"));
      return;
    }
    if (value === "") return;
    void sendReply(number, next, {
      phone: sender,
      to: number,
      text: value,
      encrypt: next.wantsEncryption,
      subscriptionId: replySubscription(texts, sender),
    });
    // Runs once per reply: the nonce marks it as taken.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [inlineReply, phones.isSuccess]);

  if (phones.isSuccess && candidates.length === 0) {
    return (
      <p data-testid="compose-no-phone" className="border-t border-border bg-card px-5 py-4 text-center text-sm text-muted-foreground">
        {t("compose.noPhone")}
      </p>
    );
  }

  async function submit() {
    if (trimmed === "" || !sender || sendingFor !== null) return;
    // The wish goes along as it is: a text the user asked to seal is refused, never sent readable,
    // when the phone can no longer take sealed texts.
    await sendReply(number, draft, {
      phone: sender,
      to: number,
      text: trimmed,
      encrypt: wantsEncryption,
      subscriptionId: replySubscription(texts, sender),
    });
  }

  function onKeyDown(event: KeyboardEvent<HTMLTextAreaElement>) {
    if (event.key !== "Enter" || event.shiftKey) return;
    // Enter that ends an input method's composition belongs to the input method.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    void submit();
  }

  return (
    <form
      data-testid="composer"
      className="border-t border-border bg-card px-4 pt-3 pb-2"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <div className="flex items-end gap-2">
        <textarea
          ref={field}
          rows={1}
          name="message"
          data-testid="composer-text"
          aria-label={t("compose.message")}
          placeholder={t("compose.placeholder")}
          maxLength={MAX_TEXT_LENGTH}
          value={text}
          disabled={busy}
          onChange={(event) => update({ text: event.target.value })}
          onKeyDown={onKeyDown}
          className="min-h-9 flex-1 resize-none rounded-md border border-input bg-background px-3 py-2 text-sm leading-5 shadow-xs outline-none placeholder:text-muted-foreground focus-visible:border-ring focus-visible:ring-2 focus-visible:ring-ring disabled:opacity-60"
        />
        <Tooltip content={t("compose.send")} side="top">
          <Button
            type="submit"
            size="icon"
            data-testid="composer-send"
            aria-label={t("compose.send")}
            aria-busy={busy}
            disabled={busy || sendingElsewhere || trimmed === "" || !sender}
          >
            <SendHorizontal aria-hidden />
          </Button>
        </Tooltip>
      </div>
      <div className="mt-1.5 flex min-h-7 flex-wrap items-center gap-x-3 gap-y-1 text-xs text-muted-foreground">
        {candidates.length >= 2 && (
          <label className="flex items-center gap-1.5">
            <span>{t("compose.from")}</span>
            <SenderPicker
              id="composer-sender"
              candidates={candidates}
              sender={sender}
              onPick={(id) => update({ pickedId: id })}
              className="h-7 max-w-48 px-1.5 text-xs"
            />
          </label>
        )}
        {candidates.length === 1 && sender && (
          <span data-testid="composer-sender-name" className="truncate">
            {t("compose.from")} <span className="font-medium text-foreground">{sender.name}</span>
          </span>
        )}
        <EncryptToggle status={status} on={wantsEncryption} onToggle={() => update({ wantsEncryption: !wantsEncryption })} />
        <SmsCounter text={text} emptyKey="compose.enterHint" className="ml-auto" />
      </div>
    </form>
  );
}
