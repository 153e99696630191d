export { ThemeProvider, useTheme, type ThemeValue } from "./ThemeProvider";
export {
  THEME_KEY,
  isTheme,
  readTheme,
  resolveTheme,
  type ResolvedTheme,
  type Theme,
} from "./theme";
