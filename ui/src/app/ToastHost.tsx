import { Toaster } from "sonner";
import { useTranslation } from "react-i18next";
import { useTheme } from "../theme";

/** Where toasts appear: bottom right, coloured by kind, each with a close button. */
export function ToastHost() {
  const { t } = useTranslation();
  const { resolved } = useTheme();
  return (
    <Toaster
      position="bottom-right"
      richColors
      closeButton
      containerAriaLabel={t("settings.notify")}
      theme={resolved}
      toastOptions={{ closeButtonAriaLabel: t("common.close") }}
    />
  );
}
