import { listenEvent } from "../shell/services/events";
import { readStored } from "../storage/localStorage";

export type Theme = "light" | "dark" | "system";
export type ResolvedTheme = "light" | "dark";

export const THEME_KEY = "kestrelin-theme";
export const DARK_QUERY = "(prefers-color-scheme: dark)";

export function isTheme(value: unknown): value is Theme {
  return value === "light" || value === "dark" || value === "system";
}

/** The stored choice; anything else, or no storage at all, means "system". */
export function readTheme(): Theme {
  const stored = readStored(THEME_KEY);
  return isTheme(stored) ? stored : "system";
}

function darkQuery(): MediaQueryList | null {
  return typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
}

export function systemPrefersDark(): boolean {
  return darkQuery()?.matches ?? false;
}

/**
 * Calls `onChange` whenever the computer's colour scheme changes; yields the unsubscriber. The web
 * view reports a change of the media query only to a page on screen, so the shell's own word of a
 * change (which comes to a hidden page too, such as at a hidden start at login) counts as well.
 */
export function subscribeSystemScheme(onChange: () => void): () => void {
  const query = darkQuery();
  query?.addEventListener("change", onChange);
  const stopListening = listenEvent("desktop-theme", () => onChange());
  return () => {
    query?.removeEventListener("change", onChange);
    stopListening();
  };
}

export function resolveTheme(theme: Theme): ResolvedTheme {
  if (theme === "system") return systemPrefersDark() ? "dark" : "light";
  return theme;
}

/** The page carries the class "dark" exactly while the resolved theme is dark. */
export function applyResolvedTheme(resolved: ResolvedTheme): void {
  document.documentElement.classList.toggle("dark", resolved === "dark");
}
