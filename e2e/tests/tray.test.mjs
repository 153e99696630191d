import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { App } from "../lib/app.mjs";
import { startPrivateBus } from "../lib/bus.mjs";
import { withApp } from "../lib/fixture.mjs";
import { makeHome } from "../lib/home.mjs";
import { binary } from "../lib/paths.mjs";
import { TrayItem } from "../lib/tray.mjs";
import { waitFor } from "../lib/wait.mjs";

const shown = (app) => waitFor(async () => (await app.visibleWindows()).length > 0, { what: "a shown window" });
const hidden = (app) => waitFor(async () => (await app.visibleWindows()).length === 0, { what: "a hidden window" });

/** Stores the preferences the way the page does and starts the page again from them. */
async function reloadWith(app, { prefs, language }) {
  await app.script(
    `if (arguments[0]) localStorage.setItem("kestrelin-prefs", JSON.stringify(arguments[0]));
     if (arguments[1]) localStorage.setItem("kestrelin-language", arguments[1]);`,
    prefs ?? null,
    language ?? null,
  );
  await app.driver.navigate().refresh();
  await app.settled();
}

test("the tray item's menu: two items, relabelled with the UI's language, opening and quitting", async () => {
  await withApp({ name: "tray-menu" }, async (app) => {
    await shown(app);
    await app.settled();
    const tray = await TrayItem.of(app);
    const menu = await tray.menu();
    assert.deepEqual(
      menu.map(({ label, type, visible, enabled, shortcut }) => ({ label, type, visible, enabled, shortcut })),
      [
        { label: "Open Kestrelin", type: "standard", visible: true, enabled: true, shortcut: null },
        { label: "Quit", type: "standard", visible: true, enabled: true, shortcut: null },
      ],
    );

    // The page keeps its state while hidden: a mark in the page and its scroll position.
    await reloadWith(app, { language: "ro" });
    await tray.waitForLabels(["Deschide Kestrelin", "Închide"]);
    // A scrolled pane like the conversation view's.
    await app.script(
      `window.__trayMark = "still here";
       const pane = document.createElement("div");
       pane.id = "tray-pane";
       pane.style.cssText = "position:fixed;top:0;left:0;width:200px;height:300px;overflow:auto";
       pane.innerHTML = '<div style="height:5000px"></div>';
       document.body.append(pane);
       pane.scrollTop = 1234;`,
    );
    const before = await app.script(`return document.getElementById("tray-pane").scrollTop;`);
    assert.equal(before, 1234);
    await app.requestClose();
    await hidden(app);
    await tray.choose("Deschide Kestrelin");
    await shown(app);
    assert.deepEqual(
      await app.script(`return [window.__trayMark, document.getElementById("tray-pane").scrollTop];`),
      ["still here", before],
    );

    // The command on its own: labels taken as they are.
    assert.deepEqual(await app.invoke("tray_labels", { open: "<b>Open</b> & go", quit: "" }), { ok: true, value: null });
    await tray.waitForLabels(["<b>Open</b> & go", ""]);
    assert.deepEqual(await app.invoke("tray_labels", { open: "Deschide Kestrelin", quit: "Închide" }), {
      ok: true,
      value: null,
    });
    await tray.waitForLabels(["Deschide Kestrelin", "Închide"]);

    // Quit ends the program with status 0 although close-to-tray is on.
    await tray.choose("Închide");
    assert.deepEqual(await app.waitExit(), { code: 0, signal: null });
  });
});

test("with keep-running-in-the-tray off, closing the window ends the program with status 0", async () => {
  await withApp({ name: "tray-pref-off" }, async (app) => {
    await shown(app);
    await app.settled();
    await reloadWith(app, { prefs: { closeToTray: false } });
    // The page hands the stored preference to the native flag as soon as it runs.
    await app.requestClose();
    assert.deepEqual(await app.waitExit(), { code: 0, signal: null });
  });
});

test("without the tray library start-up fails with status 101 and shows no window", async () => {
  const app = await App.start({
    name: "tray-missing",
    env: { KESTRELIN_TEST_TRAY_LIBRARY: "libkestrelin-no-such-indicator.so.1" },
  });
  try {
    const end = await app.waitExit();
    assert.deepEqual(end, { code: 101, signal: null });
    const lines = app.stderrLines().filter((line) => line.startsWith("error while running"));
    assert.equal(lines.length, 1, app.stderr);
    assert.match(lines[0], /^error while running Kestrelin: cannot load the tray library \(libkestrelin-no-such-indicator\.so\.1: /);
  } finally {
    await app.stop();
  }
});

test("without a status-notifier watcher the program starts, works, and a second launch shows it", async () => {
  const bus = await startPrivateBus({ notifications: "plain", watcher: false });
  const home = await makeHome("tray-no-watcher");
  const app = await App.start({ args: ["--hidden"], home, env: bus.env });
  try {
    await app.connect();
    await app.settled();
    assert.deepEqual(await app.visibleWindows(), []);
    assert.deepEqual(await app.invoke("tray_labels", { open: "Deschide Kestrelin", quit: "Închide" }), {
      ok: true,
      value: null,
    });
    const second = spawn(binary, ["--hidden"], { env: { ...process.env, ...home.env, ...bus.env }, stdio: "ignore" });
    const [code] = await once(second, "exit");
    assert.equal(code, 0);
    await shown(app);
    assert.equal(app.child.exitCode, null);
  } finally {
    await app.stop();
    await bus.stop();
  }
});
