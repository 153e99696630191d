import { useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { ErrorBoundary } from "../components/ErrorBoundary";
import { LiveProvider } from "../live/LiveProvider";
import { notifyIncoming } from "../notifications/notifyIncoming";
import { SessionProvider } from "../session/SessionProvider";
import { TrayPrefsSync } from "../settings/TrayPrefsSync";
import { UpdateNotice } from "../settings/UpdateNotice";
import { StartScreen } from "../start/StartScreen";
import { releaseWhileHidden } from "./releaseWhileHidden";
import { ToastHost } from "./ToastHost";

/**
 * The session, the live connection and everything that lives as long as the UI. Received texts go
 * from the live connection to the notifier. While the window is hidden the page lets go of what is
 * not on screen.
 */
export function AppRoot() {
  const queryClient = useQueryClient();
  useEffect(() => releaseWhileHidden(queryClient), [queryClient]);
  return (
    <SessionProvider>
      <LiveProvider onIncoming={notifyIncoming}>
        <TrayPrefsSync />
        <UpdateNotice />
        <ErrorBoundary part="screen" className="h-full">
          <StartScreen />
        </ErrorBoundary>
        <ToastHost />
      </LiveProvider>
    </SessionProvider>
  );
}
