import { createContext, useCallback, useContext, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { DraftStore } from "./draftStore";
import type { SendInput } from "./sendRequest";
import { useSendText } from "./useSendText";

/** What the user has put in the reply box of one conversation and not sent yet. */
export type ReplyDraft = {
  readonly text: string;
  /** The phone the user picked, or null for the suggested one. */
  readonly pickedId: string | null;
  /** The user asked for the text to be sealed for the phone. */
  readonly wantsEncryption: boolean;
};

const EMPTY: ReplyDraft = { text: "", pickedId: null, wantsEncryption: false };

type ReplyDrafts = {
  store: DraftStore<ReplyDraft>;
  /** The conversation whose reply is being sent, or null. */
  sendingFor: string | null;
  /**
   * Sends `draft` as `input` for `number`; on success the draft's text is emptied unless the user
   * changed it meanwhile, on failure it stays where it was typed. One reply at a time, across every
   * conversation.
   */
  sendReply(number: string, draft: ReplyDraft, input: SendInput): Promise<boolean>;
};

const ReplyDraftsContext = createContext<ReplyDrafts | null>(null);

/**
 * Keeps the reply boxes' drafts and their send for as long as the signed-in screen lives, so that
 * switching conversations neither loses a draft nor a failed text, nor lets a second reply start
 * while one is on its way.
 */
export function ReplyDraftsProvider({ children }: { children: ReactNode }) {
  const [store] = useState(() => new DraftStore<ReplyDraft>(EMPTY));
  const { send } = useSendText();
  const [sendingFor, setSendingFor] = useState<string | null>(null);
  // Guards against a second send in the same moment, before `sendingFor` has been drawn.
  const running = useRef(false);

  const sendReply = useCallback(
    async (number: string, draft: ReplyDraft, input: SendInput) => {
      if (running.current) return false;
      running.current = true;
      setSendingFor(number);
      try {
        const sent = await send(input);
        // The text went out; the phone and the wish to seal stay for the next one.
        if (sent) store.replaceIfUnchanged(number, draft, { ...draft, text: "" });
        return sent;
      } finally {
        running.current = false;
        setSendingFor(null);
      }
    },
    [send, store],
  );

  const value = useMemo(() => ({ store, sendingFor, sendReply }), [store, sendingFor, sendReply]);
  return <ReplyDraftsContext value={value}>{children}</ReplyDraftsContext>;
}

/** The reply box's draft for `number`, how to change it, and the shared send. */
export function useReplyDraft(number: string) {
  const drafts = useContext(ReplyDraftsContext);
  if (!drafts) throw new Error("useReplyDraft must be used inside ReplyDraftsProvider");
  const { store, sendingFor, sendReply } = drafts;
  const draft = useSyncExternalStore(store.subscribe, () => store.get(number));
  const update = useCallback(
    (change: Partial<ReplyDraft>): ReplyDraft => {
      const next = { ...store.get(number), ...change };
      store.set(number, next);
      return next;
    },
    [store, number],
  );
  return { draft, update, sendingFor, sendReply };
}
