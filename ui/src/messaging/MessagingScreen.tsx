import { MessagesSquare, SquarePen } from "lucide-react";
import { useQueryClient } from "@tanstack/react-query";
import { lazy, Suspense, useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { ErrorBoundary } from "../components/ErrorBoundary";
import { Button } from "../components/ui/button";
import type { InlineReply } from "../compose/Composer";
import { ReplyDraftsProvider } from "../compose/replyDrafts";
import { useNewTextShortcut } from "../compose/useNewTextShortcut";
import { ConversationView } from "../conversation/ConversationView";
import type { RevealRequest } from "../conversation/useRevealMessage";
import { ConversationList } from "../conversations/ConversationList";
import type { OpenRequest } from "../notifications/openRequests";
import { useNotificationOpens } from "../notifications/useNotificationOpens";
import { PhonesPanel } from "../phones/PhonesPanel";
import { ContactNamesProvider } from "../contacts/ContactNames";
import { releaseWhileHidden } from "./releaseWhileHidden";
import { AppHeader } from "./AppHeader";

// The dialogs come in when first asked for, not with the screen: most starts never open them.
const SettingsDialog = lazy(() => import("../settings/SettingsDialog").then((m) => ({ default: m.SettingsDialog })));
const NewTextDialog = lazy(() => import("../compose/NewTextDialog").then((m) => ({ default: m.NewTextDialog })));

/**
 * The signed-in screen: the header, the sidebar and the open conversation. While the window is
 * hidden it lets go of what is not on screen.
 */
export function MessagingScreen() {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  useEffect(() => releaseWhileHidden(queryClient), [queryClient]);
  const [selected, setSelected] = useState<string | null>(null);
  const [newTextOpen, setNewTextOpen] = useState(false);
  // Once drawn, a dialog stays: the new text's draft lives in it between openings.
  const [newTextUsed, setNewTextUsed] = useState(false);
  const openNewText = useCallback(() => {
    setNewTextUsed(true);
    setNewTextOpen(true);
  }, []);
  useNewTextShortcut(openNewText);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [settingsUsed, setSettingsUsed] = useState(false);
  const openSettings = useCallback(() => {
    setSettingsUsed(true);
    setSettingsOpen(true);
  }, []);
  // What the open conversation is asked to do besides showing its newest texts.
  const [reveal, setReveal] = useState<RevealRequest | undefined>();
  const [focusReply, setFocusReply] = useState(0);
  const [inlineReply, setInlineReply] = useState<InlineReply | undefined>();
  const select = useCallback((number: string) => {
    setSelected(number);
    setReveal(undefined);
    setInlineReply(undefined);
  }, []);
  const openText = useCallback((number: string, id: string) => {
    select(number);
    setReveal({ id, nonce: Date.now() });
  }, [select]);
  useNotificationOpens(
    useCallback(
      ({ number, reply }: OpenRequest) => {
        select(number);
        if (reply !== null) setInlineReply({ text: reply, nonce: Date.now() });
        setFocusReply((count) => count + 1);
      },
      [select],
    ),
  );
  // Each part fails on its own: a record that cannot be drawn replaces only that part with a notice.
  return (
    <ContactNamesProvider>
      <ReplyDraftsProvider>
        <div data-screen="signed-in" className="flex h-full flex-col">
          <ErrorBoundary part="header">
            <AppHeader onOpenSettings={openSettings} />
          </ErrorBoundary>
          {settingsUsed && (
            <ErrorBoundary part="settings">
              <Suspense fallback={null}>
                <SettingsDialog open={settingsOpen} onOpenChange={setSettingsOpen} />
              </Suspense>
            </ErrorBoundary>
          )}
          <div className="flex min-h-0 flex-1">
            <aside className="flex w-80 shrink-0 flex-col border-r border-sidebar-border bg-sidebar text-sidebar-foreground">
              <ErrorBoundary part="conversation list" className="flex-1">
                <ConversationList
                  selected={selected}
                  onSelect={select}
                  onOpenText={openText}
                  onNewText={openNewText}
                />
              </ErrorBoundary>
              <ErrorBoundary part="phones">
                <PhonesPanel />
              </ErrorBoundary>
            </aside>
            <main className="flex min-w-0 flex-1 flex-col">
              {selected ? (
                <ErrorBoundary key={selected} part="conversation" className="flex-1">
                  <ConversationView
                    number={selected}
                    reveal={reveal}
                    focusReply={focusReply}
                    inlineReply={inlineReply}
                  />
                </ErrorBoundary>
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
          {newTextUsed && (
            <ErrorBoundary part="new text">
              <Suspense fallback={null}>
                <NewTextDialog open={newTextOpen} onOpenChange={setNewTextOpen} onSent={select} />
              </Suspense>
            </ErrorBoundary>
          )}
        </div>
      </ReplyDraftsProvider>
    </ContactNamesProvider>
  );
}
