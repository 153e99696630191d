import { SessionProvider } from "../session/SessionProvider";
import { TrayPrefsSync } from "../settings/TrayPrefsSync";
import { UpdateNotice } from "../settings/UpdateNotice";
import { StartScreen } from "../start/StartScreen";
import { ToastHost } from "./ToastHost";

/**
 * The session and everything that lives as long as the UI. The live connection's provider
 * will wrap the children of SessionProvider.
 */
export function AppRoot() {
  return (
    <SessionProvider>
      <TrayPrefsSync />
      <UpdateNotice />
      <StartScreen />
      <ToastHost />
    </SessionProvider>
  );
}
