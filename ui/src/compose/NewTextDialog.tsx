import { useCallback, useEffect, useRef, useState, useSyncExternalStore, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../components/ui/button";
import { escapeClosesSuggestions, useNumberSuggestions } from "../contacts/useNumberSuggestions";
import { DialogClose, DialogContent, DialogRoot } from "../components/ui/dialog";
import { Input } from "../components/ui/input";
import { Label } from "../components/ui/label";
import { Switch } from "../components/ui/switch";
import { sendablePhones, usePhones } from "../phones/api/phones";
import { normalizeNumber } from "../conversations/display";
import { MAX_TEXT_LENGTH } from "./Composer";
import { encryptionStatus } from "./encryption";
import { SenderPicker } from "./SenderPicker";
import type { SendInput } from "./sendRequest";
import { chosenSender, suggestedSender } from "./sender";
import { SmsCounter } from "./SmsCounter";
import { DraftStore } from "./draftStore";
import { useSendText } from "./useSendText";

type Props = {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** Gets the number written to, after a successful send. */
  onSent(number: string): void;
};

/** What the user has put in the dialog and not sent yet. */
type NewTextDraft = {
  readonly to: string;
  readonly text: string;
  readonly pickedId: string | null;
  readonly wantsEncryption: boolean;
};

const EMPTY: NewTextDraft = { to: "", text: "", pickedId: null, wantsEncryption: false };
const KEY = "new-text";

/**
 * The dialog for a text to a number that may have no conversation yet. Its draft and its send live
 * here, not in the form, so both outlive a close: the dialog opens again on what was not sent, and
 * a send that ends after the dialog was closed neither loses its text nor closes anything.
 */
export function NewTextDialog({ open, onOpenChange, onSent }: Props) {
  const { t } = useTranslation();
  const [store] = useState(() => new DraftStore<NewTextDraft>(EMPTY));
  const draft = useSyncExternalStore(store.subscribe, () => store.get(KEY));
  const update = useCallback((change: Partial<NewTextDraft>) => store.set(KEY, { ...store.get(KEY), ...change }), [store]);
  const { send, busy } = useSendText();
  const isOpen = useRef(open);
  useEffect(() => {
    isOpen.current = open;
  }, [open]);

  const submit = async (sent: NewTextDraft, input: SendInput) => {
    if (!(await send(input))) return;
    // Only what was sent is cleared; the dialog closes only when it still shows that very text.
    const unchanged = store.get(KEY) === sent;
    store.clearIfUnchanged(KEY, sent);
    if (unchanged && isOpen.current) {
      onOpenChange(false);
      onSent(input.to);
    }
  };

  return (
    <DialogRoot open={open} onOpenChange={onOpenChange}>
      <DialogContent
        data-testid="new-text-dialog"
        title={t("compose.newTitle")}
        description={t("compose.newSubtitle")}
        closeLabel={t("common.close")}
        onEscapeKeyDown={(event) => void escapeClosesSuggestions(event)}
      >
        <NewTextForm draft={draft} update={update} busy={busy} submit={submit} />
      </DialogContent>
    </DialogRoot>
  );
}

/** A number with at least one digit; a lone plus sign is no number. */
function isDialable(number: string): boolean {
  return /\d/.test(number);
}

type FormProps = {
  draft: NewTextDraft;
  update(change: Partial<NewTextDraft>): void;
  busy: boolean;
  submit(draft: NewTextDraft, input: SendInput): Promise<void>;
};

function NewTextForm({ draft, update, busy, submit: sendDraft }: FormProps) {
  const { t } = useTranslation();
  const phones = usePhones();
  const { to, text, pickedId, wantsEncryption } = draft;
  const chooseNumber = useCallback((number: string) => update({ to: number }), [update]);
  const suggestions = useNumberSuggestions(to, chooseNumber);

  const candidates = sendablePhones(phones.data ?? []);
  const sender = chosenSender(candidates, pickedId, suggestedSender(candidates));
  const status = encryptionStatus(sender);

  if (phones.isSuccess && candidates.length === 0) {
    return (
      <p data-testid="compose-no-phone" className="text-sm text-muted-foreground">
        {t("compose.noPhone")}
      </p>
    );
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    const number = normalizeNumber(to);
    const trimmed = text.trim();
    if (!sender || !isDialable(number) || trimmed === "" || busy) return;
    // The wish goes along as it is: a text to be sealed is refused, never sent readable.
    await sendDraft(draft, { phone: sender, to: number, text: trimmed, encrypt: wantsEncryption });
  }

  const explanation =
    status === "ready"
      ? t("compose.encryptText")
      : status === "shared"
        ? t("compose.encryptShared")
        : t("compose.encryptUnavailable");

  return (
    <form data-testid="new-text-form" className="flex flex-col gap-4" onSubmit={(event) => void submit(event)}>
      {candidates.length >= 2 && (
        <div className="flex flex-col gap-1.5">
          <Label htmlFor="new-text-sender">{t("compose.from")}</Label>
          <SenderPicker
            id="new-text-sender"
            candidates={candidates}
            sender={sender}
            onPick={(id) => update({ pickedId: id })}
            disabled={busy}
            className="h-9 px-2 text-sm"
          />
        </div>
      )}
      <div className="flex flex-col gap-1.5">
        <Label htmlFor="new-text-to">{t("compose.to")}</Label>
        <Input
          id="new-text-to"
          name="to"
          type="tel"
          inputMode="tel"
          required
          autoFocus
          autoComplete="off"
          placeholder="+14155550123"
          aria-describedby="new-text-to-hint"
          value={to}
          onChange={(event) => update({ to: event.target.value })}
          {...suggestions.inputProps}
        />
        {suggestions.listbox}
        <p id="new-text-to-hint" className="text-xs text-muted-foreground">
          {t("compose.numberHint")}
        </p>
      </div>
      <div className="flex flex-col gap-1.5">
        <Label htmlFor="new-text-message">{t("compose.message")}</Label>
        <textarea
          id="new-text-message"
          name="message"
          rows={4}
          required
          maxLength={MAX_TEXT_LENGTH}
          value={text}
          onChange={(event) => update({ text: event.target.value })}
          className="resize-none rounded-md border border-input bg-background px-3 py-2 text-sm shadow-xs outline-none placeholder:text-muted-foreground focus-visible:border-ring focus-visible:ring-2 focus-visible:ring-ring"
        />
        <SmsCounter text={text} emptyKey="compose.costHint" />
      </div>
      <div className="flex items-start justify-between gap-3">
        <div className="flex flex-col gap-0.5">
          <Label htmlFor="new-text-encrypt">{t("compose.encrypt")}</Label>
          <p data-testid="new-text-encrypt-hint" className="text-xs text-muted-foreground">
            {explanation}
          </p>
        </div>
        <Switch
          id="new-text-encrypt"
          data-testid="new-text-encrypt"
          checked={wantsEncryption}
          disabled={status !== "ready" && !wantsEncryption}
          onCheckedChange={(on) => update({ wantsEncryption: on })}
        />
      </div>
      <div className="flex justify-end gap-2">
        <DialogClose asChild>
          <Button variant="outline">{t("common.cancel")}</Button>
        </DialogClose>
        <Button type="submit" data-testid="new-text-send" aria-busy={busy} disabled={busy || candidates.length === 0}>
          {busy ? t("compose.sending") : t("compose.send")}
        </Button>
      </div>
    </form>
  );
}
