import {
  createContext,
  useCallback,
  useContext,
  useLayoutEffect,
  useMemo,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import { writeStored } from "../storage/localStorage";
import {
  THEME_KEY,
  applyResolvedTheme,
  readTheme,
  subscribeSystemScheme,
  systemPrefersDark,
  type ResolvedTheme,
  type Theme,
} from "./theme";

export type ThemeValue = {
  /** The user's choice. */
  theme: Theme;
  /** What the choice means right now. */
  resolved: ResolvedTheme;
  /** Stores the choice and applies it. */
  setTheme: (theme: Theme) => void;
};

const ThemeContext = createContext<ThemeValue | null>(null);

const ignoreChanges = () => () => {};

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [theme, setChoice] = useState<Theme>(readTheme);

  // The computer's scheme is watched only while the choice is "system"; a new choice
  // swaps the subscription, and unmounting ends it.
  const followsSystem = theme === "system";
  const systemDark = useSyncExternalStore(
    followsSystem ? subscribeSystemScheme : ignoreChanges,
    followsSystem ? systemPrefersDark : isNeverDark,
  );
  const resolved: ResolvedTheme = followsSystem ? (systemDark ? "dark" : "light") : theme;

  // Before paint, so a change of palette never shows a frame in the old one.
  useLayoutEffect(() => {
    applyResolvedTheme(resolved);
  }, [resolved]);

  const setTheme = useCallback((next: Theme) => {
    writeStored(THEME_KEY, next);
    setChoice(next);
  }, []);

  const value = useMemo(() => ({ theme, resolved, setTheme }), [theme, resolved, setTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

function isNeverDark(): boolean {
  return false;
}

export function useTheme(): ThemeValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error("useTheme must be used inside ThemeProvider");
  return value;
}
