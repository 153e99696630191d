import { MessagesSquare } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { SettingsDialog } from "../settings/SettingsDialog";
import { AppHeader } from "./AppHeader";

/** The signed-in screen: the header, the sidebar and the open conversation. */
export function MessagingScreen() {
  const { t } = useTranslation();
  const [settingsOpen, setSettingsOpen] = useState(false);
  return (
    <div data-screen="signed-in" className="flex h-full flex-col">
      <AppHeader onOpenSettings={() => setSettingsOpen(true)} />
      <SettingsDialog open={settingsOpen} onOpenChange={setSettingsOpen} />
      <div className="flex min-h-0 flex-1">
        <aside className="flex w-80 shrink-0 flex-col border-r border-sidebar-border bg-sidebar text-sidebar-foreground" />
        <main className="flex min-w-0 flex-1 flex-col">
          <div className="m-auto flex max-w-sm flex-col items-center gap-2 p-6 text-center">
            <div className="mb-2 flex size-14 items-center justify-center rounded-full bg-accent text-accent-foreground">
              <MessagesSquare aria-hidden className="size-7" />
            </div>
            <h2 className="text-lg font-semibold">{t("thread.pick")}</h2>
            <p className="text-sm text-muted-foreground">{t("thread.pickText")}</p>
          </div>
        </main>
      </div>
    </div>
  );
}
