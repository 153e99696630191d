import { MessagesSquare, SquarePen } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../components/ui/button";
import { ConversationView } from "../conversation/ConversationView";
import { ConversationList } from "../conversations/ConversationList";
import { AppHeader } from "./AppHeader";

function openSettings(): void {
  // The settings dialog is not part of the screen yet.
}

function openNewText(): void {
  // The new-text dialog (and its Ctrl+N shortcut) is not part of the screen yet.
}

/** The signed-in screen: the header, the sidebar and the open conversation. */
export function MessagingScreen() {
  const { t } = useTranslation();
  const [selected, setSelected] = useState<string | null>(null);
  return (
    <div data-screen="signed-in" className="flex h-full flex-col">
      <AppHeader onOpenSettings={openSettings} />
      <div className="flex min-h-0 flex-1">
        <aside className="flex w-80 shrink-0 flex-col border-r border-sidebar-border bg-sidebar text-sidebar-foreground">
          <ConversationList selected={selected} onSelect={setSelected} onNewText={openNewText} />
          {/* The phones panel goes here, below the list. */}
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
    </div>
  );
}
