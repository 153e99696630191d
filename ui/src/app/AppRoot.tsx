import { ErrorBoundary } from "../components/ErrorBoundary";
import { LiveProvider } from "../live/LiveProvider";
import { SessionProvider } from "../session/SessionProvider";
import { TrayPrefsSync } from "../settings/TrayPrefsSync";
import { UpdateNotice } from "../settings/UpdateNotice";
import { StartScreen } from "../start/StartScreen";
import { ToastHost } from "./ToastHost";

/**
 * The session, the live connection and everything that lives as long as the UI.
 */
export function AppRoot() {
  return (
    <SessionProvider>
      <LiveProvider>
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
