import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { withApp } from "../lib/fixture.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { makeHome } from "../lib/home.mjs";
import { signInThroughForm, waitForSignIn } from "../lib/screens.mjs";
import { openConversation, waitForList } from "../lib/conversations.mjs";
import { grabRegion, screenBox } from "../lib/screenRegion.mjs";
import { waitFor } from "../lib/wait.mjs";

// The caret in the real window, read off the screen: it blinks after a key, stops blinking shown
// after the desktop's blink timeout (as GTK's own fields do), and blinks again at the next key.

const FRIEND = "+40711000500";
// The desktop's blink timeout, in GTK's settings file of the test's home: seconds.
const TIMEOUT_S = 3;

let server;
before(async () => {
  server = await DevServer.startFresh();
  await server.seedThread(FRIEND, 3);
});
after(async () => server?.stop());

// Keys as the X server gives them to the focused window: the toolkit's own input path, which the
// program watches for the user's activity (WebDriver's keys go to the page past it).
const run = promisify(execFile);
const pressKeys = (...keys) => run("xdotool", ["key", "--delay", "20", ...keys]);

const key = (image) => image.rgba.toString("base64");

/**
 * Reads the box until it has shown two different pictures: the caret drawn and not. Gives both,
 * the caret's first: its pixels are nearer the caret's colour.
 */
async function blinkStates(box, caretRgb) {
  const seen = new Map();
  await waitFor(
    async () => {
      const image = await grabRegion(box);
      seen.set(key(image), image);
      return seen.size >= 2;
    },
    { interval: 50, timeout: 15000, what: "the caret blinking" },
  );
  const [a, b] = [...seen.values()];
  let nearerA = 0;
  for (let i = 0; i < a.rgba.length; i += 4) {
    const distance = (image) => [0, 1, 2].reduce((sum, c) => sum + Math.abs(image.rgba[i + c] - caretRgb[c]), 0);
    nearerA += Math.sign(distance(b) - distance(a));
  }
  return nearerA > 0 ? [a, b] : [b, a];
}

/** Waits until the box has shown one picture for three blinks' time; gives it. */
async function stillPicture(box) {
  let since = Date.now();
  let last = null;
  let image;
  await waitFor(
    async () => {
      image = await grabRegion(box);
      if (key(image) !== last) {
        last = key(image);
        since = Date.now();
      }
      return Date.now() - since >= 2000;
    },
    { interval: 100, timeout: 30000, what: "the caret still" },
  );
  return image;
}

test("the caret stops blinking, shown, after the desktop's timeout, keeping the draft, and blinks again at a key", async () => {
  const home = await makeHome("caret");
  const gtk = path.join(home.env.XDG_CONFIG_HOME, "gtk-3.0");
  await mkdir(gtk, { recursive: true });
  await writeFile(path.join(gtk, "settings.ini"), `[Settings]\ngtk-cursor-blink-timeout=${TIMEOUT_S}\n`);

  await withApp({ name: "caret", home }, async (app) => {
    await waitForSignIn(app);
    await signInThroughForm(app);
    await waitForList(app);
    await openConversation(app, FRIEND);
    const box = await app.driver.switchTo().activeElement();
    assert.equal(await box.getTagName(), "textarea", "the reply box has the keyboard");
    await pressKeys("h", "e", "l", "l", "o", "Left", "Left");
    await waitFor(async () => (await app.script(`return document.activeElement.selectionStart`)) === 3, {
      what: "the caret after the keys",
    });
    const region = await screenBox(app, box, 4);
    const caretRgb = (await app.script(`return getComputedStyle(document.activeElement).caretColor`))
      .match(/\d+/g)
      .slice(0, 3)
      .map(Number);

    const [shown, hidden] = await blinkStates(region, caretRgb);
    const held = await stillPicture(region);
    // (Compared as booleans: a failure prints no pixels.)
    assert.equal(key(held) === key(shown), true, "the caret stopped shown");
    assert.equal(key(held) === key(hidden), false, "the caret stopped hidden");
    assert.deepEqual(
      await app.script(`const e = document.activeElement; return [e.tagName, e.value, e.selectionStart, e.selectionEnd]`),
      ["TEXTAREA", "hello", 3, 3],
      "the draft, the focus and the caret's place are as they were",
    );

    // A key starts the blinking again (until the timeout once more).
    await pressKeys("Right");
    await blinkStates(region, caretRgb);
  });
});
