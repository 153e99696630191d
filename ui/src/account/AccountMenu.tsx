import { ExternalLink, LogOut, Power, Settings, UserRound } from "lucide-react";
import { useTranslation } from "react-i18next";
import {
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuRoot,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "../components/ui/dropdown-menu";
import { quitApp } from "../shell/commands";
import { DASHBOARD_URL } from "../lib/links";
import { useSession } from "../session/SessionProvider";
import { isNativeShell, openExternal } from "../shell/bridge";
import { useMe } from "./api/me";
import { displayName, initials, planLabel } from "./user";

function ignore(): void {}

type Props = {
  /** Opens the settings dialog. */
  onOpenSettings: () => void;
};

/** The round button with the user's initials, and the menu it opens. */
export function AccountMenu({ onOpenSettings }: Props) {
  const { t } = useTranslation();
  const { signOut } = useSession();
  const { data: user } = useMe();
  const plan = planLabel(user?.plan);

  return (
    <DropdownMenuRoot>
      <DropdownMenuTrigger
        aria-label={t("settings.account")}
        data-testid="account-button"
        className="inline-flex size-9 shrink-0 cursor-pointer items-center justify-center rounded-full bg-primary text-[0.8125rem] font-semibold tracking-wide text-primary-foreground shadow-xs transition-shadow outline-none select-none hover:ring-4 hover:ring-primary/15 focus-visible:ring-[3px] focus-visible:ring-ring/50 data-[state=open]:ring-4 data-[state=open]:ring-primary/20"
      >
        {/* A plain figure until the user has loaded, so no "?" flashes before the initials. */}
        {user ? initials(user) : <UserRound aria-hidden className="size-4" />}
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="w-64">
        {user && (
          <DropdownMenuLabel className="flex flex-col gap-0.5">
            <span className="truncate text-sm font-semibold" title={displayName(user)}>
              {displayName(user)}
            </span>
            <span className="truncate text-xs font-normal text-muted-foreground" title={user.email}>
              {user.email}
            </span>
            {plan && (
              <span className="text-xs font-normal text-muted-foreground">
                {t("settings.plan", { plan })}
              </span>
            )}
          </DropdownMenuLabel>
        )}
        {user && <DropdownMenuSeparator />}
        <DropdownMenuItem onSelect={onOpenSettings}>
          <Settings aria-hidden />
          {t("settings.title")}
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => void openExternal(DASHBOARD_URL).catch(ignore)}>
          <ExternalLink aria-hidden />
          {t("settings.openDashboard")}
        </DropdownMenuItem>
        <DropdownMenuSeparator />
        <DropdownMenuItem onSelect={() => void signOut()}>
          <LogOut aria-hidden />
          {t("settings.signOut")}
        </DropdownMenuItem>
        {isNativeShell && (
          <DropdownMenuItem onSelect={() => void quitApp().catch(ignore)}>
            <Power aria-hidden />
            {t("settings.quit")}
          </DropdownMenuItem>
        )}
      </DropdownMenuContent>
    </DropdownMenuRoot>
  );
}
