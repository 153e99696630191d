import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import { readStored, writeStored } from "../storage/localStorage";
import { en } from "./catalog/en";
import { ro } from "./catalog/ro";

export type Language = "en" | "ro";

export const LANGUAGE_KEY = "kestrelin-language";

/** The languages in the order the pickers offer them. */
export const languageNames: readonly { code: Language; name: string }[] = [
  { code: "en", name: "English" },
  { code: "ro", name: "Română" },
];

export function isLanguage(value: unknown): value is Language {
  return value === "en" || value === "ro";
}

/** The stored choice when valid, else Romanian for a Romanian web view, else English. */
export function initialLanguage(): Language {
  const stored = readStored(LANGUAGE_KEY);
  if (isLanguage(stored)) return stored;
  const preferred = typeof navigator === "undefined" ? "" : (navigator.language ?? "");
  return preferred.toLowerCase().startsWith("ro") ? "ro" : "en";
}

function setDocumentLanguage(code: string): void {
  if (typeof document !== "undefined") document.documentElement.lang = code;
}

export const i18n = i18next;

const startLanguage = initialLanguage();

// Both catalogs are bundled, so initialisation finishes synchronously and `t` works as
// soon as this module has been imported. Plural forms come from Intl.PluralRules.
void i18n.use(initReactI18next).init({
  resources: {
    en: { translation: en },
    ro: { translation: ro },
  },
  lng: startLanguage,
  fallbackLng: "en",
  supportedLngs: ["en", "ro"],
  initAsync: false,
  interpolation: { escapeValue: false },
  react: { useSuspense: false },
});
setDocumentLanguage(startLanguage);

/** The language the UI shows now, as sent to the native session commands. */
export function currentLanguage(): Language {
  return i18n.language === "ro" ? "ro" : "en";
}

/** Remembers the choice, updates the document's language and redraws every screen. */
export function setLanguage(code: Language): void {
  if (!isLanguage(code)) return;
  writeStored(LANGUAGE_KEY, code);
  setDocumentLanguage(code);
  void i18n.changeLanguage(code);
}
