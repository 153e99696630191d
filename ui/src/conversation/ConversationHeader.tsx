import { Copy } from "lucide-react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Button } from "../components/ui/button";
import { Tooltip } from "../components/ui/tooltip";
import { useContactName } from "../contacts/ContactNames";
import { isHiddenNumber } from "../conversations/display";
import { copyText } from "./copyText";

type Props = {
  number: string;
  /** The name of the phone of the newest loaded text, when it has one. */
  phone: string | undefined;
};

/** The number (or "Hidden number"), the phone it goes through, and the copy button. */
export function ConversationHeader({ number, phone }: Props) {
  const { t } = useTranslation();
  const hidden = isHiddenNumber(number);
  const name = useContactName(number);
  const named = !hidden && name !== undefined;
  const copy = async () => {
    if (await copyText(number)) toast.success(t("common.copied"));
  };
  return (
    <header className="flex h-16 shrink-0 items-center justify-between gap-3 border-b border-border bg-card px-5">
      <div className="min-w-0">
        <h2 data-testid="conversation-title" className="truncate font-semibold select-text">
          {hidden ? t("messages.hiddenNumber") : (name ?? number)}
        </h2>
        {(named || phone) && (
          <p className="truncate text-xs text-muted-foreground">
            {named && (
              <span data-testid="conversation-number" className="select-text">
                {number}
              </span>
            )}
            {named && phone && " · "}
            {phone && t("thread.via", { phone })}
          </p>
        )}
      </div>
      {!hidden && (
        <Tooltip content={t("thread.copyNumber")}>
          <Button
            variant="ghost"
            size="icon"
            aria-label={t("thread.copyNumber")}
            data-testid="copy-number"
            className="text-muted-foreground"
            onClick={() => void copy()}
          >
            <Copy aria-hidden />
          </Button>
        </Tooltip>
      )}
    </header>
  );
}
