import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Button } from "../components/ui/button";
import { checkForUpdate, installUpdate, type UpdateState } from "../shell/updates";

type Props = {
  state: UpdateState | null;
  checking: boolean;
  upToDate: boolean;
  onCheck: () => void;
};

/** Installs the release that is ready, or offers a check: the end of the settings' footer. */
export function UpdateControl({ state, checking, upToDate, onCheck }: Props) {
  const { t } = useTranslation();
  if (state?.ready) {
    return (
      <Button
        size="sm"
        data-testid="update-restart"
        onClick={() => void installUpdate().catch(() => toast.error(t("update.failed")))}
      >
        {t("update.restartTo", { version: state.ready })}
      </Button>
    );
  }
  if (!state?.enabled) return null;
  return (
    <span className="inline-flex items-center gap-2">
      <Button
        variant="link"
        size="sm"
        data-testid="update-check"
        aria-busy={checking}
        disabled={checking}
        onClick={onCheck}
      >
        {checking ? t("update.checking") : t("update.check")}
      </Button>
      {upToDate && <span data-testid="up-to-date">{t("update.upToDate")}</span>}
    </span>
  );
}

/** Runs one check: the new state, or a toast when it fails. */
export async function runCheck(
  failedText: string,
): Promise<UpdateState | null> {
  try {
    return await checkForUpdate();
  } catch {
    toast.error(failedText);
    return null;
  }
}
