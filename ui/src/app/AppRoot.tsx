import { ErrorBoundary } from "../components/ErrorBoundary";
import { LiveProvider } from "../live/LiveProvider";
import { notifyIncoming } from "../notifications/notifyIncoming";
import { SessionProvider } from "../session/SessionProvider";
import { TrayPrefsSync } from "../settings/TrayPrefsSync";
import { UpdateNotice } from "../settings/UpdateNotice";
import { StartScreen } from "../start/StartScreen";
import { ToastHost } from "./ToastHost";

/**
 * The session, the live connection and everything that lives as long as the UI. Received texts go
 * from the live connection to the notifier.
 */
export function AppRoot() {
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
