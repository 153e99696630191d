import { Lock, LockOpen } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Tooltip } from "../components/ui/tooltip";
import { cn } from "../lib/cn";
import type { EncryptionStatus } from "./encryption";

type Props = {
  status: EncryptionStatus;
  /**
   * The user asked for the text to be sealed. While on, the switch stays usable even when the
   * phone can no longer take sealed texts, so the wish can be taken back.
   */
  on: boolean;
  onToggle(): void;
  disabled?: boolean;
};

/** The reply box's switch for sealing the text; it says why when the phone cannot take one. */
export function EncryptToggle({ status, on, onToggle, disabled }: Props) {
  const { t } = useTranslation();
  const label = on ? t("compose.encryptOn") : t("compose.encrypt");
  const hint =
    status === "ready"
      ? label
      : status === "shared"
        ? t("compose.encryptShared")
        : t("compose.encryptUnavailable");
  const Icon = on ? Lock : LockOpen;
  const off = (status !== "ready" && !on) || disabled === true;
  // A disabled button takes no pointer events, so the tooltip hangs on a wrapper that does.
  return (
    <Tooltip content={hint} side="top">
      <span data-testid="encrypt-hint" data-hint={hint} tabIndex={off ? 0 : undefined} className="inline-flex rounded-md outline-none focus-visible:ring-2 focus-visible:ring-ring">
        <button
          type="button"
          data-testid="encrypt-toggle"
          aria-pressed={on}
          disabled={off}
          onClick={onToggle}
          className={cn(
            "inline-flex cursor-pointer items-center gap-1.5 rounded-md px-2 py-1 text-xs font-medium outline-none",
            "focus-visible:ring-2 focus-visible:ring-ring disabled:pointer-events-none disabled:opacity-50",
            on ? "bg-accent text-accent-foreground" : "text-muted-foreground hover:bg-accent hover:text-accent-foreground",
            "[&_svg]:size-3.5",
          )}
        >
          <Icon aria-hidden />
          {label}
        </button>
      </span>
    </Tooltip>
  );
}
