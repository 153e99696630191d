import { QueryClientProvider } from "@tanstack/react-query";
import { Tooltip } from "radix-ui";
import { SessionProvider } from "../session/SessionProvider";
import { StartScreen } from "../start/StartScreen";
import { ThemeProvider } from "../theme";
import { queryClient } from "./queryClient";

/** The provider tree every screen sits in. */
export function App() {
  return (
    <ThemeProvider>
      <QueryClientProvider client={queryClient}>
        <Tooltip.Provider delayDuration={0}>
          <SessionProvider>
            <StartScreen signedIn={null} signedOut={null} />
          </SessionProvider>
        </Tooltip.Provider>
      </QueryClientProvider>
    </ThemeProvider>
  );
}
