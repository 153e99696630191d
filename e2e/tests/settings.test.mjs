import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { access } from "node:fs/promises";
import path from "node:path";
import { withApp } from "../lib/fixture.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { forgetToken } from "../lib/keyring.mjs";
import { signInThroughForm } from "../lib/screens.mjs";
import { openSettings, rowSwitch, switchState } from "../lib/settings.mjs";
import { waitFor } from "../lib/wait.mjs";
import { assertAccessible } from "../lib/audit.mjs";

// The settings dialog's switches in the real window: start at login and the notifications.

let server;
before(async () => {
  server = await DevServer.start();
  await forgetToken();
});
after(() => server?.stop());

const exists = (file) => access(file).then(() => true, () => false);
const storedPreferences = (app) => app.script(`return JSON.parse(localStorage.getItem("kestrelin-prefs") || "{}")`);

test("the autostart switch writes and removes the entry; the notification switches follow each other", async () => {
  await withApp({ name: "settings" }, async (app) => {
    await signInThroughForm(app);
    const dialog = await openSettings(app);
    await assertAccessible(app, "the settings dialog");
    // At most 32 rem wide: the window is wider than that, so the dialog is exactly as wide.
    assert.equal((await dialog.getRect()).width, 32 * 16);
    const entry = path.join(app.home.home, ".config/autostart/Kestrelin.desktop");

    const autostart = await rowSwitch(app, "settings-autostart");
    await waitFor(async () => (await switchState(autostart)).enabled, { what: "the autostart state" });
    assert.deepEqual(await switchState(autostart), { on: false, enabled: true });
    await autostart.click();
    await waitFor(() => exists(entry), { what: "the autostart entry" });
    await waitFor(async () => (await switchState(autostart)).on, { what: "the switch on" });
    await autostart.click();
    await waitFor(async () => !(await exists(entry)), { what: "the entry to go" });
    await waitFor(async () => !(await switchState(autostart)).on, { what: "the switch off" });

    const notify = await rowSwitch(app, "settings-notify");
    const showText = await rowSwitch(app, "settings-notify-text");
    assert.deepEqual(await switchState(showText), { on: true, enabled: true });
    await notify.click();
    await waitFor(async () => !(await switchState(showText)).enabled, { what: "the text switch disabled" });
    assert.deepEqual(await switchState(showText), { on: false, enabled: false });
    assert.equal((await storedPreferences(app)).notifyShowsText, true, "the stored choice stays");
    await notify.click();
    await waitFor(async () => (await switchState(showText)).enabled, { what: "the text switch enabled" });
    assert.deepEqual(await switchState(showText), { on: true, enabled: true });
  });
});
