import { Settings } from "lucide-react";
import { useTranslation } from "react-i18next";
import { AccountMenu } from "../account/AccountMenu";
import { BrandMark } from "../brand/BrandMark";
import { Button } from "../components/ui/button";
import { Tooltip } from "../components/ui/tooltip";
import { LiveStatusBadge } from "../live/LiveStatusBadge";

type Props = {
  /** Opens the settings dialog. */
  onOpenSettings: () => void;
};

/** The bar along the top of the signed-in screen. */
export function AppHeader({ onOpenSettings }: Props) {
  const { t } = useTranslation();
  return (
    <header className="flex h-14 shrink-0 items-center justify-between gap-4 border-b border-border bg-card px-4">
      <BrandMark heading />
      <div className="flex items-center gap-1.5">
        <LiveStatusBadge />
        <Tooltip content={t("settings.title")}>
          <Button
            variant="ghost"
            size="icon"
            aria-label={t("settings.title")}
            data-testid="settings-button"
            className="text-muted-foreground hover:text-accent-foreground"
            onClick={onOpenSettings}
          >
            <Settings aria-hidden className="size-[1.125rem]!" />
          </Button>
        </Tooltip>
        <AccountMenu onOpenSettings={onOpenSettings} />
      </div>
    </header>
  );
}
