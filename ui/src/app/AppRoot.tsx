import { LiveProvider } from "../live/LiveProvider";
import { SessionProvider } from "../session/SessionProvider";
import { TrayPrefsSync } from "../settings/TrayPrefsSync";
import { StartScreen } from "../start/StartScreen";
import { ToastHost } from "./ToastHost";

/**
 * The session, the live connection and everything that lives as long as the UI. The update
 * notice will sit beside TrayPrefsSync.
 */
export function AppRoot() {
  return (
    <SessionProvider>
      <LiveProvider>
        <TrayPrefsSync />
        <StartScreen />
        <ToastHost />
      </LiveProvider>
    </SessionProvider>
  );
}
