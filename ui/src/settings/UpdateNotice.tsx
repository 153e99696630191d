import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { getUpdateState, installUpdate, onUpdateReady } from "../shell/updates";

/** The fixed id of the notice, so that showing it again replaces the one on screen. */
export const UPDATE_TOAST_ID = "update-ready";

/** Announces a downloaded update with a lasting notice that offers the restart. */
export function UpdateNotice() {
  const { t, i18n } = useTranslation();
  const language = i18n.language;

  useEffect(() => {
    const show = (version: string) => {
      toast(t("update.ready", { version }), {
        id: UPDATE_TOAST_ID,
        description: t("update.readyText"),
        duration: Infinity,
        action: {
          label: t("update.restart"),
          onClick: (event) => {
            // The notice stays until the user dismisses it: should the install fail, the
            // release is still ready and the restart can be pressed again.
            event.preventDefault();
            void installUpdate().catch(() => toast.error(t("update.failed")));
          },
        },
      });
    };

    let ended = false;
    let unsubscribe: (() => void) | null = null;
    const showReady = () =>
      getUpdateState().then(
        (state) => {
          if (!ended && state.ready) show(state.ready);
        },
        () => {},
      );
    // Subscribed first, then asked: a release that becomes ready in between is announced either
    // by the event or by the answer (the notice's fixed id shows it once).
    onUpdateReady((version) => {
      if (!ended) show(version);
    }).then(
      (end) => {
        if (ended) end();
        else unsubscribe = end;
        if (!ended) void showReady();
      },
      () => void showReady(),
    );
    return () => {
      ended = true;
      unsubscribe?.();
    };
  }, [language, t]);

  return null;
}
