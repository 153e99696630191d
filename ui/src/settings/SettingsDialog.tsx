import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { useMe } from "../account/api/me";
import { planLabel } from "../account/user";
import { Button } from "../components/ui/button";
import {
  DialogContent,
  DialogRoot,
} from "../components/ui/dialog";
import { Separator } from "../components/ui/separator";
import { currentLanguage, languageNames, setLanguage, type Language } from "../i18n";
import { updatePreferences, usePreferences } from "../preferences";
import { useSession } from "../session/SessionProvider";
import { isNativeShell } from "../shell/bridge";
import { getAutostart, getUpdateState, setAutostart, type UpdateState } from "../shell/updates";
import { useTheme, type Theme } from "../theme";
import { ContactsSettings } from "../contacts/ContactsSettings";
import { SegmentedChoice } from "./SegmentedChoice";
import { SettingRow } from "./SettingRow";
import { SwitchRow } from "./SwitchRow";
import { runCheck, UpdateControl } from "./UpdateControl";
import { useTrayAvailable } from "./useTrayAvailable";

type Props = {
  open: boolean;
  onOpenChange: (open: boolean) => void;
};

/** The settings: language, appearance, the desktop's settings, the account and updates. */
export function SettingsDialog({ open, onOpenChange }: Props) {
  const { t } = useTranslation();
  return (
    <DialogRoot open={open} onOpenChange={onOpenChange}>
      <DialogContent
        title={t("settings.title")}
        description={t("settings.title")}
        descriptionHidden
        closeLabel={t("common.close")}
        maxWidth="lg"
      >
        {open && <SettingsBody />}
      </DialogContent>
    </DialogRoot>
  );
}

// Mounted at every opening, so its state starts afresh each time.
function SettingsBody() {
  const { t } = useTranslation();
  const { theme, setTheme } = useTheme();
  const preferences = usePreferences();
  const { server, signOut } = useSession();
  const { data: user } = useMe();
  const plan = planLabel(user?.plan);
  const trayAvailable = useTrayAvailable();

  const [autostart, setAutostartState] = useState<boolean | null>(null);
  const [update, setUpdate] = useState<UpdateState | null>(null);
  const [checking, setChecking] = useState(false);
  const [upToDate, setUpToDate] = useState(false);

  useEffect(() => {
    let current = true;
    getAutostart().then(
      (on) => current && setAutostartState(on),
      () => current && setAutostartState(null),
    );
    getUpdateState().then(
      (state) => current && setUpdate(state),
      () => current && setUpdate(null),
    );
    return () => {
      current = false;
    };
  }, []);

  const changeAutostart = (on: boolean) => {
    setAutostart(on).then(
      () => setAutostartState(on),
      () => toast.error(t("settings.autostartFailed")),
    );
  };

  const check = () => {
    setChecking(true);
    void runCheck(t("update.checkFailed")).then((answer) => {
      if (answer) {
        setUpdate(answer);
        setUpToDate(answer.ready === null);
      }
      setChecking(false);
    });
  };

  const themes: { value: Theme; label: string }[] = [
    { value: "light", label: t("settings.light") },
    { value: "dark", label: t("settings.dark") },
    { value: "system", label: t("settings.system") },
  ];

  return (
    <div className="flex max-h-[70vh] flex-col gap-4 overflow-y-auto px-6 pt-2 pb-5">
      <SettingRow
        id="settings-language"
        title={t("settings.language")}
        control={
          <SegmentedChoice<Language>
            id="settings-language"
            label={t("settings.language")}
            value={currentLanguage()}
            options={languageNames.map(({ code, name }) => ({ value: code, label: name }))}
            onChange={setLanguage}
          />
        }
      />
      <SettingRow
        id="settings-theme"
        title={t("settings.appearance")}
        control={
          <SegmentedChoice<Theme>
            id="settings-theme"
            label={t("settings.appearance")}
            value={theme}
            options={themes}
            onChange={setTheme}
          />
        }
      />
      <Separator />
      {isNativeShell &&
        (server?.store ? (
          <SettingRow
            id="settings-autostart"
            title={t("settings.startup")}
            description={t("settings.startupStore")}
            control={null}
          />
        ) : (
          <SwitchRow
            id="settings-autostart"
            title={t("settings.startup")}
            description={t("settings.startupText")}
            checked={autostart === true}
            disabled={autostart === null}
            onCheckedChange={changeAutostart}
          />
        ))}
      <SwitchRow
        id="settings-tray"
        title={t("settings.tray")}
        description={t("settings.trayText")}
        note={trayAvailable ? undefined : t("settings.trayNoHost")}
        checked={preferences.closeToTray}
        onCheckedChange={(on) => updatePreferences({ closeToTray: on })}
      />
      <SwitchRow
        id="settings-notify"
        title={t("settings.notify")}
        description={t("settings.notifyText")}
        checked={preferences.notify}
        onCheckedChange={(on) => updatePreferences({ notify: on })}
      />
      <SwitchRow
        id="settings-notify-text"
        title={t("settings.notifyShowsText")}
        checked={preferences.notify && preferences.notifyShowsText}
        disabled={!preferences.notify}
        onCheckedChange={(on) => updatePreferences({ notifyShowsText: on })}
      />
      <p className="text-xs text-muted-foreground">{t("settings.syncHint")}</p>
      {isNativeShell && (
        <>
          <Separator />
          <ContactsSettings />
        </>
      )}
      <Separator />
      <div className="flex items-center justify-between gap-4">
        <div className="flex min-w-0 flex-col gap-0.5">
          <span className="truncate text-sm" title={user?.email}>
            {user?.email}
          </span>
          {plan && (
            <span className="text-xs text-muted-foreground">{t("settings.plan", { plan })}</span>
          )}
        </div>
        <Button variant="outline" size="sm" onClick={() => void signOut()}>
          {t("settings.signOut")}
        </Button>
      </div>
      <div
        data-testid="settings-footer"
        className="flex flex-wrap items-center gap-x-1 gap-y-1 text-xs text-muted-foreground"
      >
        <span>{t("settings.version", { version: server?.version ?? "" })}</span>
        {server && !server.isProduction && (
          <span>
            {" · "}
            {t("settings.testServer", { url: server.apiBase })}
          </span>
        )}
        <span className="ml-auto">
          <UpdateControl state={update} checking={checking} upToDate={upToDate} onCheck={check} />
        </span>
      </div>
    </div>
  );
}
