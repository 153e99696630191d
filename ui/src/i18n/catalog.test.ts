// @vitest-environment node
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { en } from "./catalog/en";
import { ro } from "./catalog/ro";

type Tree = { [key: string]: string | Tree };

function flatten(tree: Tree, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [name, value] of Object.entries(tree)) {
    const key = prefix + name;
    if (typeof value === "string") out.set(key, value);
    else for (const [k, v] of flatten(value, `${key}.`)) out.set(k, v);
  }
  return out;
}

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{\{\s*([^}\s]+)\s*\}\}/g)].map((m) => m[1] ?? "").sort();
}

// Literal keys in t("…"), t('…', …), t(`…`) (without interpolation) and i18nKey="…".
function usedKeys(source: string): string[] {
  const calls = source.matchAll(/\bt\(\s*(["'`])([^"'`$\n]+)\1/g);
  const props = source.matchAll(/\bi18nKey=\{?\s*(["'`])([^"'`$\n]+)\1/g);
  return [...calls, ...props].map((m) => m[2] ?? "");
}

const english = flatten(en);
const romanian = flatten(ro);

// Romanian needs a "_few" form wherever English has the plural pair.
function englishKeyFor(romanianKey: string): string {
  return romanianKey.endsWith("_few") ? romanianKey.replace(/_few$/, "_other") : romanianKey;
}

function existsInEnglish(key: string): boolean {
  return english.has(key) || (english.has(`${key}_one`) && english.has(`${key}_other`));
}

describe("text catalog", () => {
  it("has the same keys in both languages, apart from the Romanian plural form", () => {
    const romanianAsEnglish = [...romanian.keys()].map(englishKeyFor);
    expect(new Set(romanianAsEnglish)).toEqual(new Set(english.keys()));
    for (const key of english.keys()) {
      if (key.endsWith("_other")) expect(romanian.has(key.replace(/_other$/, "_few"))).toBe(true);
    }
  });

  it("keeps every placeholder in both languages", () => {
    for (const [key, text] of romanian) {
      const reference = english.get(englishKeyFor(key)) ?? "";
      expect({ key, names: placeholders(text) }).toEqual({ key, names: placeholders(reference) });
    }
  });

  it("has a text for every key and writes Romanian with comma-below ș and ț", () => {
    for (const text of [...english.values(), ...romanian.values()]) expect(text.trim()).not.toBe("");
    for (const [key, text] of romanian) {
      expect({ key, cedilla: /[şţŞŢ]/.test(text) }).toEqual({ key, cedilla: false });
    }
  });

  it("finds the keys a source file uses", () => {
    const source = [
      't("auth.title")',
      "t('compose.counter', { count })",
      '<Trans i18nKey="settings.plan" />',
      "i18n.t(`tray.open`)",
      "t(`messages.status.${state}`, { defaultValue: state })",
      'split(".")',
    ].join("\n");
    expect(usedKeys(source)).toEqual(["auth.title", "compose.counter", "tray.open", "settings.plan"]);
  });

  it("knows every key that the UI's source files use", () => {
    const root = dirname(import.meta.dirname);
    const thisFile = import.meta.filename;
    const unknown: string[] = [];
    const walk = (dir: string) => {
      for (const entry of readdirSync(dir, { withFileTypes: true })) {
        const path = join(dir, entry.name);
        if (entry.isDirectory()) walk(path);
        else if (/\.(ts|tsx)$/.test(entry.name) && path !== thisFile) {
          for (const key of usedKeys(readFileSync(path, "utf8"))) {
            if (!existsInEnglish(key)) unknown.push(`${relative(root, path)}: ${key}`);
          }
        }
      }
    };
    walk(root);
    expect(unknown).toEqual([]);
  });
});
