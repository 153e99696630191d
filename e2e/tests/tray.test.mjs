import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { App, By } from "../lib/app.mjs";
import { startPrivateBus } from "../lib/bus.mjs";
import { withApp } from "../lib/fixture.mjs";
import { makeHome } from "../lib/home.mjs";
import { binary, repoRoot } from "../lib/paths.mjs";
import { decodePng } from "../lib/png.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { forgetToken } from "../lib/keyring.mjs";
import { signInThroughForm, waitForSignedIn } from "../lib/screens.mjs";
import { openSettings, closeSettings } from "../lib/settings.mjs";
import { TrayItem, startTrayHost } from "../lib/tray.mjs";
import { waitFor } from "../lib/wait.mjs";
import { onWayland } from "../lib/wayland.mjs";

let server;
before(async () => {
  server = await DevServer.start();
  await server.reset();
});
after(async () => {
  await server?.stop();
  await forgetToken();
});

const shown = (app) => app.waitShown("a shown window");
const hidden = (app) => app.waitHidden();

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

test("the tray item's menu: two items, relabelled with the UI's language, opening and quitting", async (t) => {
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

    // The item as the desktop's tray reads it: id "main", the product's name as its title (which
    // trays show as the tooltip), and the window's own icon, 32 x 32.
    const item = await tray.properties();
    assert.deepEqual([item.Id, item.Title], ["main", "Kestrelin"]);
    const icon = decodePng(await readFile(path.join(item.IconThemePath, `${item.IconName}.png`)));
    assert.deepEqual([icon.width, icon.height], [32, 32]);
    assert.ok(Buffer.from(icon.rgba).equals(await readFile(path.join(repoRoot, "native/shell/resources/icon-32.rgba"))));

    // Hidden and shown again from the tray, the window comes back as it was: the same
    // conversation open, scrolled to the same place.
    await server.seedConversations(1, 50);
    await signInThroughForm(app);
    await waitForSignedIn(app);
    await reloadWith(app, { language: "ro" });
    await tray.waitForLabels(["Deschide Kestrelin", "Închide"]);
    await waitForSignedIn(app);
    const row = await waitFor(() => app.driver.findElement(By.css("button[data-number]")), { what: "a conversation" });
    const number = await row.getAttribute("data-number");
    await row.click();
    const texts = `[data-testid=conversation-view][data-number="${number}"] [data-testid=conversation-texts]`;
    await waitFor(() => app.script(`const el = document.querySelector(arguments[0]); return el && el.scrollHeight > el.clientHeight + 600;`, texts), {
      what: "a conversation taller than its pane",
    });
    // The reader jumps a third of the way up. The text at the top of the view, as first drawn
    // there, stays where it was drawn while the rows around it settle their measured heights (those
    // above it may move the scroll offset by a few pixels, so that the texts in sight stay put);
    // then the reader's place is the offset once still for 10 frames.
    const { before, topText, drift } = await app.driver.executeAsyncScript(
      `const [css, done] = arguments;
       const el = document.querySelector(css);
       el.scrollTop = Math.floor(el.scrollHeight / 3);
       const offsetOf = (row) => row.getBoundingClientRect().top - el.getBoundingClientRect().top;
       let top = null;
       let last = -1;
       let still = 0;
       const look = () => {
         if (!top) {
           const row = [...el.querySelectorAll("[data-message-id]")].find((r) => offsetOf(r) + r.offsetHeight > 0);
           if (row) top = { id: row.dataset.messageId, at: offsetOf(row) };
         }
         still = el.scrollTop === last ? still + 1 : 0;
         last = el.scrollTop;
         if (top && still >= 10) {
           const row = el.querySelector('[data-message-id="' + top.id + '"]');
           done({ before: last, topText: top.id, drift: row ? Math.abs(offsetOf(row) - top.at) : null });
         } else requestAnimationFrame(look);
       };
       requestAnimationFrame(look);`,
      texts,
    );
    await app.requestClose();
    await hidden(app);
    await tray.choose("Deschide Kestrelin");
    await shown(app);
    await t.test("the open conversation keeps its reading position", async () => {
      assert.ok(drift !== null && drift <= 2, `the text at the top (${topText}) moved ${drift} px while the rows settled`);
      assert.equal(await app.script(`return document.querySelector(arguments[0])?.scrollTop ?? null;`, texts), before);
    });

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
    const second = await App.start({ args: ["--hidden"], home, env: bus.env, name: "tray-no-watcher-second" });
    assert.deepEqual(await second.waitExit(), { code: 0, signal: null });
    await shown(app);
    assert.equal(app.child.exitCode, null);
  } finally {
    await app.stop();
    await bus.stop();
  }
});

/** The program's critical and warning lines. */
function complaints(app) {
  return app.stderrLines().filter(
    (line) =>
      /-(CRITICAL|WARNING) \*\*/.test(line) &&
      // The headless compositor has no seat (no keyboard, no pointer), which no desktop lacks:
      // the toolkit and the web engine assert on it wherever they look for one.
      !(onWayland && /assertion 'GDK_IS_(SEAT|DEVICE) \((seat|device)\)' failed/.test(line)),
  );
}

test("with no status-notifier host the standard error holds no critical or warning line", async () => {
  const bus = await startPrivateBus({ notifications: "plain", watcher: false });
  const app = await App.start({ args: ["--hidden"], name: "tray-no-host", env: bus.env });
  try {
    await app.connect();
    await app.settled();
    // The program has seen that there is no tray: the icon went where it goes without one.
    await waitFor(async () => (await app.invoke("shell:tray_available", {})).value === false, {
      what: "the program to see no tray",
    });
    assert.deepEqual(await app.invoke("tray_labels", { open: "Deschide Kestrelin", quit: "Închide" }), {
      ok: true,
      value: null,
    });
    assert.deepEqual(complaints(app), []);
  } finally {
    await app.stop();
    await bus.stop();
  }
});

test("the tray row says the desktop shows no tray icons exactly while no host is registered", async () => {
  await forgetToken();
  await withApp({ name: "tray-host-note" }, async (app) => {
    await shown(app);
    await signInThroughForm(app);
    await waitForSignedIn(app);
    // The session's watcher has no host: nothing would show the icon.
    let dialog = await openSettings(app);
    const notes = () => dialog.findElements(By.css("[data-setting=settings-tray] [role=note]"));
    await waitFor(async () => (await notes()).length === 1, { what: "the tray row's note" });
    const text = await (await notes())[0].getText();
    assert.ok(text.length > 40 && !text.startsWith("settings."), text);

    const host = await startTrayHost();
    try {
      await waitFor(async () => (await notes()).length === 0, { what: "the note to go once a host registers" });
      assert.deepEqual(await app.invoke("shell:tray_available", {}), { ok: true, value: true });
    } finally {
      await host.stop();
    }
    await waitFor(async () => (await notes()).length === 1, { what: "the note back once the host has gone" });

    // With no host, closing with keep-running-in-the-tray on still hides the window, and opening
    // the program again from the launcher brings it back.
    await closeSettings(app);
    await app.requestClose();
    await hidden(app);
    const again = spawn(binary, [], { env: { ...process.env, ...app.home.env }, stdio: "ignore" });
    const [code] = await once(again, "exit");
    assert.equal(code, 0);
    await shown(app);
    dialog = await openSettings(app);
    await waitFor(async () => (await notes()).length === 1, { what: "the note in a dialog opened again" });
  });
});
