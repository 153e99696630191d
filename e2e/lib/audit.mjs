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
export async function stillPage(app) {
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

/**
 * What shows where the keyboard is: the focused element (its tag, name and text) and the contrast
 * of its focus indicator (an outline or a ring of box shadow) against the colour it is drawn on.
 * WCAG asks 3:1 of that indicator.
 */
export async function focusIndicator(app) {
  await stillPage(app);
  return app.script(`
    const element = document.activeElement;
    if (!element || element === document.body) return null;
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 1;
    const paint = canvas.getContext("2d", { willReadFrequently: true });
    // Any CSS colour over an opaque one, as sRGB bytes.
    const over = (colour, under) => {
      paint.clearRect(0, 0, 1, 1);
      paint.fillStyle = under;
      paint.fillRect(0, 0, 1, 1);
      paint.fillStyle = colour;
      paint.fillRect(0, 0, 1, 1);
      return [...paint.getImageData(0, 0, 1, 1).data.slice(0, 3)];
    };
    const opaque = (colour) => { paint.clearRect(0, 0, 1, 1); paint.fillStyle = colour; paint.fillRect(0, 0, 1, 1); return paint.getImageData(0, 0, 1, 1).data[3] > 0; };
    // The colour an element is drawn on: its own background or the first one under it.
    const backdrop = (from) => {
      const layers = [];
      for (let node = from; node; node = node.parentElement) {
        const colour = getComputedStyle(node).backgroundColor;
        if (opaque(colour)) layers.unshift(colour);
        if (layers.length && over(layers[0], "#000").join() === over(layers[0], "#fff").join()) break;
      }
      let base = getComputedStyle(document.body).backgroundColor;
      for (const layer of layers) base = "rgb(" + over(layer, base).join(",") + ")";
      return base;
    };
    const luminance = ([r, g, b]) => {
      const lin = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
      return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    };
    const contrast = (a, b) => {
      const [x, y] = [luminance(a), luminance(b)].sort((m, n) => n - m);
      return (x + 0.05) / (y + 0.05);
    };
    const style = getComputedStyle(element);
    const found = [];
    if (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 1) {
      const inside = parseFloat(style.outlineOffset) < 0;
      const under = backdrop(inside ? element : element.parentElement);
      found.push({ kind: "outline", contrast: contrast(over(style.outlineColor, under), over(under, "#000")) });
    }
    // Box-shadow layers, split on the commas between them; a ring is a layer with a spread and no blur.
    const layers = style.boxShadow === "none" ? [] : style.boxShadow.split(/,(?![^(]*\\))/);
    for (const layer of layers) {
      const colour = (layer.match(/(rgba?|oklab|oklch|lab|lch|color|hsla?)\\([^)]*\\)|#[0-9a-f]+/i) || [])[0];
      const lengths = layer.replace(colour ?? "", "").match(/-?[\\d.]+px/g)?.map(parseFloat) ?? [];
      const [, , blur = 0, spread = 0] = lengths;
      if (!colour || blur !== 0 || spread < 1) continue;
      const inset = /inset/.test(layer);
      const under = backdrop(inset ? element : element.parentElement);
      found.push({ kind: inset ? "inset ring" : "ring", contrast: contrast(over(colour, under), over(under, "#000")) });
    }
    const best = found.reduce((a, b) => (b.contrast > (a?.contrast ?? 0) ? b : a), null);
    return {
      element: element.tagName.toLowerCase() + (element.getAttribute("role") ? "[role=" + element.getAttribute("role") + "]" : ""),
      name: element.getAttribute("aria-label") || element.getAttribute("name") || element.textContent.trim().slice(0, 40),
      indicator: best ? best.kind : null,
      contrast: best ? Math.round(best.contrast * 100) / 100 : 0,
      drawn: best ? undefined : { outline: style.outlineStyle + " " + style.outlineWidth + " " + style.outlineColor, shadow: style.boxShadow },
    };
  `);
}

/** Fails unless the focused element shows an indicator of at least 3:1; gives what is focused. */
export async function assertFocusVisible(app, what) {
  const focus = await focusIndicator(app);
  assert.ok(focus, `something has the keyboard's focus (${what})`);
  assert.ok(focus.contrast >= 3, `the focus on ${what} shows: ${JSON.stringify(focus)}`);
  return focus;
}
