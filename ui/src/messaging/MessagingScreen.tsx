import { MessagesSquare, SquarePen } from "lucide-react";
import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../components/ui/button";
import { NewTextDialog } from "../compose/NewTextDialog";
import { useNewTextShortcut } from "../compose/useNewTextShortcut";
import { ConversationView } from "../conversation/ConversationView";
import { ConversationList } from "../conversations/ConversationList";
import { PhonesPanel } from "../phones/PhonesPanel";
import { ContactNamesProvider } from "../contacts/ContactNames";
import { SettingsDialog } from "../settings/SettingsDialog";
import { AppHeader } from "./AppHeader";

/** The signed-in screen: the header, the sidebar and the open conversation. */
export function MessagingScreen() {
  const { t } = useTranslation();
  const [selected, setSelected] = useState<string | null>(null);
  const [newTextOpen, setNewTextOpen] = useState(false);
  const openNewText = useCallback(() => setNewTextOpen(true), []);
  useNewTextShortcut(openNewText);
  const [settingsOpen, setSettingsOpen] = useState(false);
  return (
    <ContactNamesProvider>
      <div data-screen="signed-in" className="flex h-full flex-col">
        <AppHeader onOpenSettings={() => setSettingsOpen(true)} />
        <SettingsDialog open={settingsOpen} onOpenChange={setSettingsOpen} />
        <div className="flex min-h-0 flex-1">
          <aside className="flex w-80 shrink-0 flex-col border-r border-sidebar-border bg-sidebar text-sidebar-foreground">
            <ConversationList selected={selected} onSelect={setSelected} onNewText={openNewText} />
            <PhonesPanel />
          </aside>
          <main className="flex min-w-0 flex-1 flex-col">
            {selected ? (
              <ConversationView key={selected} number={selected} />
            ) : (
              <div className="m-auto flex max-w-sm flex-col items-center gap-2 p-6 text-center">
                <div className="mb-2 flex size-14 items-center justify-center rounded-full bg-accent text-accent-foreground">
                  <MessagesSquare aria-hidden className="size-7" />
                </div>
                <h2 className="text-lg font-semibold">{t("thread.pick")}</h2>
                <p className="text-sm text-muted-foreground">{t("thread.pickText")}</p>
                <Button variant="outline" className="mt-3" onClick={openNewText}>
                  <SquarePen aria-hidden />
                  {t("threads.newText")}
                </Button>
              </div>
            )}
          </main>
        </div>
        <NewTextDialog open={newTextOpen} onOpenChange={setNewTextOpen} onSent={setSelected} />
      </div>
    </ContactNamesProvider>
  );
}
