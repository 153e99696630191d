import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";
import { repoRoot } from "./paths.mjs";

// The UI's own text catalogs, read from its sources, so that a test finds a text by its key
// and a changed wording changes no test.
const require = createRequire(path.join(repoRoot, "ui/package.json"));
const ts = require("typescript");

// The build settings some texts name, as the test builds have them.
const settings = {
  __DASHBOARD_URL__: "http://127.0.0.1:47831",
  __SITE_URL__: "http://127.0.0.1:47832",
  __APP_STORE_URL__: "https://play.google.com/store/apps/details?id=io.kestrelin.app",
};

async function load(language) {
  const source = await readFile(path.join(repoRoot, `ui/src/i18n/catalog/${language}.ts`), "utf8");
  const { outputText } = ts.transpileModule(source, {
    compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2022 },
  });
  const exports = {};
  new Function("exports", "require", ...Object.keys(settings), outputText)(exports, () => ({}), ...Object.values(settings));
  return exports[language];
}

const catalogs = { en: await load("en"), ro: await load("ro") };

/**
 * The text of `key` ("group.name") in `language`, with its {{placeholders}} filled from `values`.
 * Fails on an unknown key, so a test cannot look for a text the UI does not have.
 */
export function uiText(key, values = {}, language = "en") {
  let entry = catalogs[language];
  for (const part of key.split(".")) entry = entry?.[part];
  if (typeof entry !== "string") throw new Error(`no text "${key}" in the ${language} catalog`);
  return entry.replace(/\{\{\s*([^}\s]+)\s*\}\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
}
