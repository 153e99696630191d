import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { setCloseToTray, setTrayLabels } from "../shell/commands";
import { usePreferences } from "../preferences";

function ignore(): void {}

/** Keeps the tray menu's labels and the native close-to-tray flag in step with the UI. */
export function TrayPrefsSync() {
  const { t, i18n } = useTranslation();
  const { closeToTray } = usePreferences();
  const language = i18n.language;

  useEffect(() => {
    setTrayLabels(t("tray.open"), t("tray.quit")).catch(ignore);
  }, [language, t]);

  useEffect(() => {
    setCloseToTray(closeToTray).catch(ignore);
  }, [closeToTray]);

  return null;
}
