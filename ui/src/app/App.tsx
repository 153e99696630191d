import { QueryClientProvider } from "@tanstack/react-query";
import { Tooltip } from "radix-ui";
import { ThemeProvider } from "../theme";
import { AppRoot } from "./AppRoot";
import { queryClient } from "./queryClient";

/** The provider tree every screen sits in. */
export function App() {
  return (
    <ThemeProvider>
      <QueryClientProvider client={queryClient}>
        <Tooltip.Provider delayDuration={0}>
          <AppRoot />
        </Tooltip.Provider>
      </QueryClientProvider>
    </ThemeProvider>
  );
}
