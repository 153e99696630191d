import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { waitFor } from "./wait.mjs";

// The accessibility audit of what the window shows: axe-core, run in the page through WebDriver.
// WebDriver's scripts run in the page's own world without passing its Content-Security-Policy,
// so the engine goes in as a script argument of the session, never through a <script> element,
// and the program's policy stays as strict as it ships.

const axePath = createRequire(import.meta.url).resolve("axe-core/axe.min.js");
let axeSource = null;

/** Impacts that fail a test; "minor" and "moderate" findings are left to review. */
const FAILING = new Set(["serious", "critical"]);

async function inject(app) {
  if (await app.script("return typeof window.axe === 'object' && typeof window.axe.run === 'function'")) return;
  axeSource ??= await readFile(axePath, "utf8");
  // The engine's file assigns `window.axe` when run in a page.
  await app.script(`${axeSource}\n;return typeof window.axe;`);
}

/**
 * Waits until no finite animation or transition runs: a menu's entrance, a palette's change.
 * Colours read mid-way would be neither the old nor the new ones. Endless ones (a spinner, the
 * pulsing dot) never settle and are left out.
 */
async function stillPage(app) {
  await app.driver.executeAsyncScript(
    "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
  );
  await waitFor(
    () =>
      app.script(`return document.getAnimations().every((animation) =>
        animation.playState !== "running" || animation.effect?.getComputedTiming().iterations === Infinity);`),
    { timeout: 10000, what: "the page's animations to end" },
  );
}

/** The serious and critical violations axe finds on the page as it is now. */
export async function violations(app) {
  await inject(app);
  await stillPage(app);
  const previous = await app.driver.manage().getTimeouts();
  // The engine walks the whole tree; a loaded machine needs more than the usual script limit.
  await app.driver.manage().setTimeouts({ script: 90000 });
  try {
    const found = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.axe.run(document, { resultTypes: ["violations"] }).then(
        (result) => done(JSON.stringify(result.violations)),
        (error) => done(JSON.stringify({ error: String(error && error.stack || error) })));`);
    const parsed = JSON.parse(found);
    if (parsed.error) throw new Error(`axe did not run: ${parsed.error}`);
    return parsed
      .filter((violation) => FAILING.has(violation.impact))
      .map((violation) => ({
        rule: violation.id,
        impact: violation.impact,
        help: violation.help,
        nodes: violation.nodes.slice(0, 5).map((node) => `${node.target.join(" ")}: ${node.failureSummary}`),
      }));
  } finally {
    await app.driver.manage().setTimeouts({ script: previous.script });
  }
}

/** Puts the page in the given palette, as the resolved theme does: the document's class and the toasts'. */
async function paint(app, dark) {
  await app.script(
    `document.documentElement.classList.toggle("dark", arguments[0]);
     for (const toaster of document.querySelectorAll("[data-sonner-toaster]")) {
       toaster.setAttribute("data-sonner-theme", arguments[0] ? "dark" : "light");
     }`,
    dark,
  );
}

/**
 * Fails, naming each finding, when axe finds a serious or critical violation on the screen as it
 * is drawn now, in the light and in the dark palette. The palette the page had is put back.
 */
export async function assertAccessible(app, what) {
  const wasDark = await app.script(`return document.documentElement.classList.contains("dark")`);
  const found = {};
  try {
    for (const dark of [wasDark, !wasDark]) {
      await paint(app, dark);
      const theme = dark ? "dark" : "light";
      const list = await violations(app);
      if (list.length) found[theme] = list;
    }
  } finally {
    await paint(app, wasDark);
  }
  assert.deepEqual(found, {}, `accessibility violations on ${what}:\n${JSON.stringify(found, null, 2)}`);
}
