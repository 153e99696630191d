import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { withApp } from "../lib/fixture.mjs";
import { App } from "../lib/app.mjs";
import { forgetToken } from "../lib/keyring.mjs";
import { makeHome } from "../lib/home.mjs";
import { waitFor } from "../lib/wait.mjs";
import { Inspector, evaluateAtScriptStart, inspectorEnv } from "../lib/inspector.mjs";
import { meanLuminance, pageImage, shareOf } from "../lib/png.mjs";
import { accountInitials, signInThroughForm, waitForSignIn } from "../lib/screens.mjs";
import { GatedServer } from "../lib/devserver.mjs";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { startPrivateBus } from "../lib/bus.mjs";
import { binary } from "../lib/paths.mjs";
import { onWayland } from "../lib/wayland.mjs";

// The stored theme in the real window: applied before the UI's main script runs, so the window
// never draws a light frame for a dark-theme user.

let server;
before(async () => {
  server = await GatedServer.start();
});
after(() => server?.close());
beforeEach(async () => {
  await server.reset();
  await forgetToken();
});

const darkBackground = "#0e1526";

/** A home whose web view's local storage holds `theme` under "kestrelin-theme". */
async function homeWithTheme(theme) {
  const home = await makeHome(`ui-theme-${theme}`);
  await withApp({ home, args: ["--hidden"], name: "ui-theme-seed" }, async (app) => {
    await app.script(`localStorage.setItem("kestrelin-theme", arguments[0])`, theme);
    // A clean quit writes the web view's storage out. The call's answer never comes back (the
    // program is gone), so the script ends before the call is made.
    await app.script(`setTimeout(() => window.__KESTRELIN__.invoke("quit_app", {}), 100); return true`);
    assert.equal((await app.waitExit()).code, 0);
  });
  return home;
}

test("the stored theme is on the document before the main script starts", async () => {
  const home = await homeWithTheme("dark");
  // The inspector's HTTP server and a WebDriver session do not share a program run, so this run is
  // looked at through the inspector alone.
  const { port, env } = await inspectorEnv();
  const app = await App.start({ home, env, name: "ui-theme" });
  let inspector;
  try {
    inspector = await Inspector.attach(port);
    await waitFor(
      () => inspector.evaluate(`document.readyState === "complete" && location.protocol === "kestrelin:"`),
      { what: "the UI's page" },
    );
    // Reload with a breakpoint on the first statement of the UI's scripts and look at the document
    // there: the class can only come from the pre-paint script, and nothing is drawn yet.
    const atStart = `({
      dark: document.documentElement.classList.contains("dark"),
      drawn: document.getElementById("root").hasChildNodes(),
    })`;
    const computerDark = await inspector.evaluate(`matchMedia("(prefers-color-scheme: dark)").matches`);
    for (const [stored, dark] of [
      ["dark", true],
      ["light", false],
      ["system", computerDark],
      ["blue", computerDark], // not a theme: follows the computer
    ]) {
      await inspector.evaluate(`localStorage.setItem("kestrelin-theme", ${JSON.stringify(stored)})`);
      const { url, value } = await evaluateAtScriptStart(inspector, "/assets/[^/]+\\.js$", atStart);
      // The main module or a chunk it imports (which runs before it): either way a UI script.
      assert.match(url, /\/assets\/[^/]+\.js$/, "the first UI script to run is one of the UI's modules");
      assert.deepEqual(value, { dark, drawn: false }, `stored "${stored}"`);
    }
  } finally {
    inspector?.close();
    await app.stop();
  }
});

test("a dark-theme start is dark from the first screenshot of the loaded page, on both screens", async () => {
  const home = await homeWithTheme("dark");
  await withApp({ home, name: "ui-theme" }, async (app) => {
    // The first picture of the loaded page: the dark background fills most of it.
    const first = await pageImage(app);
    assert.ok(shareOf(first, darkBackground) > 0.4, `dark background share ${shareOf(first, darkBackground)}`);
    assert.ok(meanLuminance(first) < 0.2, `mean luminance ${meanLuminance(first)}`);

    await waitForSignIn(app);
    assert.equal(await app.script(`return document.documentElement.classList.contains("dark")`), true);
    assert.ok(shareOf(await pageImage(app), darkBackground) > 0.4);
    await app.screenshot("signin-dark");

    await signInThroughForm(app);
    await accountInitials(app);
    const signedIn = await pageImage(app);
    assert.ok(meanLuminance(signedIn) < 0.2, `mean luminance ${meanLuminance(signedIn)}`);
    await app.screenshot("signed-in-dark");
  });
});

test("a dark desktop at a --hidden start: the portal is started by the question, and the page is dark before it is first shown", async () => {
  // The portal is not running when the program starts (as at login) and takes a while to come
  // up: mostly longer than the hidden page takes to load, which then hears of the dark scheme
  // while it is not on screen.
  const bus = await startPrivateBus({ watcher: true, portal: { scheme: 1, delay: 5 } });
  const home = await makeHome("desktop-dark");
  const app = await App.start({ args: ["--hidden"], home, env: bus.env, name: "desktop-dark" });
  try {
    await app.connect();
    // Started by the program's question, and asked for the colour scheme.
    await waitFor(
      async () => (await bus.portalLog()).some((entry) => entry.method === "ReadOne" && entry.key === "color-scheme"),
      { timeout: 30000, what: "the program's question to the portal it started" },
    );
    assert.equal((await bus.portalLog()).filter((entry) => entry.event === "started").length, 1);
    // The stored theme is "system": the page follows the desktop once the answer is in.
    await waitFor(
      () =>
        app.script(
          `return document.documentElement.classList.contains("dark") && matchMedia("(prefers-color-scheme: dark)").matches`,
        ),
      { what: "the dark page" },
    );
    assert.deepEqual(await app.visibleWindows(), []);
    // What the page is the moment it becomes visible.
    await app.script(`window.__kestrelinFirstShown = null;
      document.addEventListener("visibilitychange", () => {
        if (document.visibilityState === "visible" && window.__kestrelinFirstShown === null)
          window.__kestrelinFirstShown = { dark: document.documentElement.classList.contains("dark"),
            background: getComputedStyle(document.body).backgroundColor };
      });`);
    const again = spawn(binary, [], { env: { ...process.env, ...home.env, ...bus.env }, stdio: "ignore" });
    assert.equal((await once(again, "exit"))[0], 0);
    await waitFor(async () => (await app.visibleWindows()).length > 0, { what: "the window shown" });
    const first = await waitFor(() => app.script(`return window.__kestrelinFirstShown`), {
      what: "the page's first visible moment",
    });
    assert.deepEqual(first, { dark: true, background: "rgb(14, 21, 38)" });
    if (!onWayland) {
      // The headless compositor takes no screenshots through WebDriver (it has no seat).
      const picture = await pageImage(app);
      assert.ok(shareOf(picture, darkBackground) > 0.4, `dark background share ${shareOf(picture, darkBackground)}`);
    }
  } finally {
    await app.stop();
    await bus.stop();
  }
});
