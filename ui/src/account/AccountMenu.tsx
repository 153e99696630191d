import { ExternalLink, LogOut, Power, Settings, UserRound } from "lucide-react";
import { useId } from "react";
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
  const headingId = useId();
  const shown = user ? initials(user) : null;
  // The name holds the initials the button shows, so voice control finds it by what is seen.
  const name = shown ? `${shown}, ${t("settings.account")}` : t("settings.account");

  return (
    <DropdownMenuRoot>
      <DropdownMenuTrigger
        aria-label={name}
        data-testid="account-button"
        className="inline-flex size-9 shrink-0 cursor-pointer items-center justify-center rounded-full bg-primary text-[0.8125rem] font-semibold tracking-wide text-primary-foreground shadow-xs transition-shadow outline-none select-none hover:ring-4 hover:ring-primary/15 focus-visible:ring-2 focus-visible:ring-ring data-[state=open]:ring-4 data-[state=open]:ring-primary/20"
      >
        {/* A plain figure until the user has loaded, so no "?" flashes before the initials. */}
        {shown ?? <UserRound aria-hidden className="size-4" />}
      </DropdownMenuTrigger>
      <DropdownMenuContent
        align="end"
        className="w-64"
        // A menu holds only items, so screen readers skip other text in it: the heading block
        // reaches them as the menu's description instead.
        aria-describedby={
          user ? [`${headingId}-name`, `${headingId}-email`, ...(plan ? [`${headingId}-plan`] : [])].join(" ") : undefined
        }
      >
        {user && (
          <DropdownMenuLabel aria-hidden className="flex flex-col gap-0.5">
            <span id={`${headingId}-name`} className="truncate text-sm font-semibold" title={displayName(user)}>
              {displayName(user)}
            </span>
            <span
              id={`${headingId}-email`}
              className="truncate text-xs font-normal text-muted-foreground"
              title={user.email}
            >
              {user.email}
            </span>
            {plan && (
              <span id={`${headingId}-plan`} className="text-xs font-normal text-muted-foreground">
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
