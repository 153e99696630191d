import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { Phone } from "../phones/api/phones";
import { useLive } from "../live/LiveProvider";
import { ConnectionClosed } from "../live/sendError";
import { useSession } from "../session/SessionProvider";
import { sendFailureText } from "./sendFailure";
import { buildSendRequest, type SendInput } from "./sendRequest";

export type SendText = {
  /** Resolves true when the server took the text; every failure has been shown already. */
  send(input: SendInput): Promise<boolean>;
  /** A send started here is running. */
  busy: boolean;
};

/** Sends texts for one writing place, one at a time, and tells the user how each went. */
export function useSendText(): SendText {
  const { t } = useTranslation();
  const { request } = useSession();
  const live = useLive();
  const [busy, setBusy] = useState(false);
  // Guards against a second send in the same moment, before `busy` has been drawn.
  const running = useRef(false);

  const send = useCallback(
    async (input: SendInput) => {
      if (running.current) return false;
      running.current = true;
      setBusy(true);
      try {
        const fetchPhone = (id: string) => request<Phone>("GET", `/devices/${encodeURIComponent(id)}`);
        const { outcome } = await live.send(await buildSendRequest(input, fetchPhone));
        if (outcome === "queued") toast(t("compose.queued"));
        else if (outcome === "no-answer") toast.warning(t("compose.noAnswer"));
        live.refreshTexts("news");
        return true;
      } catch (failure) {
        // The session ended while the text waited: nobody is left to tell.
        if (failure instanceof ConnectionClosed) return false;
        const said = sendFailureText(failure);
        toast.error("key" in said ? t(said.key) : said.text);
        return false;
      } finally {
        running.current = false;
        setBusy(false);
      }
    },
    [request, live, t],
  );

  return { send, busy };
}
