import { SessionProvider } from "../session/SessionProvider";
import { TrayPrefsSync } from "../settings/TrayPrefsSync";
import { StartScreen } from "../start/StartScreen";
import { ToastHost } from "./ToastHost";

/**
 * The session and everything that lives as long as the UI. The live connection's provider
 * will wrap the children of SessionProvider, and the update notice will sit beside
 * TrayPrefsSync.
 */
export function AppRoot() {
  return (
    <SessionProvider>
      <TrayPrefsSync />
      <StartScreen />
      <ToastHost />
    </SessionProvider>
  );
}
