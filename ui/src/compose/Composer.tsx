import { SendHorizontal } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../components/ui/button";
import { Tooltip } from "../components/ui/tooltip";
import { sendablePhones, usePhones } from "../phones/api/phones";
import type { Message } from "../conversations/types";
import { EncryptToggle } from "./EncryptToggle";
import { encryptionStatus } from "./encryption";
import { SenderPicker } from "./SenderPicker";
import { chosenSender, replySubscription, suggestedSender } from "./sender";
import { SmsCounter } from "./SmsCounter";
import { useSendText } from "./useSendText";

/** The longest text the box takes. */
export const MAX_TEXT_LENGTH = 1600;
/** The box grows with its text up to this height, then scrolls. */
const MAX_HEIGHT_PX = 160;

type Props = {
  /** The conversation's number. */
  number: string;
  /** Its loaded texts, oldest first. */
  texts: readonly Message[];
};

/** The reply box under an open conversation. */
export function Composer({ number, texts }: Props) {
  const { t } = useTranslation();
  const phones = usePhones();
  const { send, busy } = useSendText();
  const [text, setText] = useState("");
  const [pickedId, setPickedId] = useState<string | null>(null);
  const [wantsEncryption, setWantsEncryption] = useState(false);
  const [shownFor, setShownFor] = useState(number);
  const field = useRef<HTMLTextAreaElement>(null);

  // Another conversation starts with an empty box, the suggested phone and no sealing.
  if (shownFor !== number) {
    setShownFor(number);
    setText("");
    setPickedId(null);
    setWantsEncryption(false);
  }
  // The box takes the keyboard when a conversation opens and again when a send ends (the field
  // is disabled while it runs).
  useEffect(() => {
    if (!busy) field.current?.focus();
  }, [number, busy]);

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
  const encrypt = wantsEncryption && status === "ready";
  const trimmed = text.trim();

  if (phones.isSuccess && candidates.length === 0) {
    return (
      <p data-testid="compose-no-phone" className="border-t border-border bg-card px-5 py-4 text-center text-sm text-muted-foreground">
        {t("compose.noPhone")}
      </p>
    );
  }

  async function submit() {
    if (trimmed === "" || !sender || busy) return;
    const sent = await send({
      phone: sender,
      to: number,
      text: trimmed,
      encrypt,
      subscriptionId: replySubscription(texts, sender),
    });
    if (sent) setText("");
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
          onChange={(event) => setText(event.target.value)}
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
            disabled={busy || trimmed === "" || !sender}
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
              onPick={setPickedId}
              className="h-7 max-w-48 px-1.5 text-xs"
            />
          </label>
        )}
        {candidates.length === 1 && sender && (
          <span data-testid="composer-sender-name" className="truncate">
            {t("compose.from")} <span className="font-medium text-foreground">{sender.name}</span>
          </span>
        )}
        <EncryptToggle status={status} on={encrypt} onToggle={() => setWantsEncryption(!encrypt)} />
        <SmsCounter text={text} emptyKey="compose.enterHint" className="ml-auto" />
      </div>
    </form>
  );
}
