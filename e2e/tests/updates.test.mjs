import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { withApp } from "../lib/fixture.mjs";
import { By } from "../lib/app.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { Feed } from "../lib/feed.mjs";
import { forgetToken } from "../lib/keyring.mjs";
import { signInThroughForm } from "../lib/screens.mjs";
import { closeSettings, openSettings, toastTexts, waitForToast } from "../lib/settings.mjs";
import { waitFor } from "../lib/wait.mjs";
import { assertAccessible } from "../lib/audit.mjs";
import { uiText } from "../lib/catalog.mjs";

// Checking for updates from the settings against a signed feed on the test build's update
// origin, the lasting notice, and a failing install. The test build is not packaged, so every
// install it tries fails, which is what the failure path needs.

let server;
let feed;
before(async () => {
  server = await DevServer.start();
  feed = await Feed.start();
  await forgetToken();
});
after(async () => {
  await feed?.close();
  await server?.stop();
});

// Larger than any answer of the service's server may be: a package carries the whole program.
const bytes = Buffer.alloc(17 << 20, "a test package for 1.5.0\n");

/** The update control's element in the open dialog: the check or the restart button. */
async function control(app) {
  return waitFor(
    async () => {
      for (const id of ["update-restart", "update-check"]) {
        const [element] = await app.driver.findElements(By.css(`[role=dialog] [data-testid=${id}]`));
        if (element) return { id, element };
      }
      return null;
    },
    { what: "the update control" },
  );
}

/** Presses "Check for updates" and waits until the check is over. */
async function checkNow(app) {
  const { id, element } = await control(app);
  assert.equal(id, "update-check");
  await element.click();
  await waitFor(
    async () => {
      const [busy] = await app.driver.findElements(By.css("[data-testid=update-check][aria-busy=true]"));
      return !busy;
    },
    { what: "the check to end" },
  );
}

const noticeCount = async (app, text) => (await toastTexts(app)).filter((t) => t.includes(text)).length;

test("checking for updates: up to date, a tampered release, a signed release, its notice and a failed install", async () => {
  await withApp({ name: "updates" }, async (app) => {
    await signInThroughForm(app);

    // Nothing newer: the mark stands until the dialog closes.
    let dialog = await openSettings(app);
    await checkNow(app);
    const mark = await waitFor(() => dialog.findElements(By.css("[data-testid=up-to-date]")).then((e) => e[0]), {
      what: "the up-to-date mark",
    });
    assert.equal(await mark.getText(), uiText("update.upToDate"));
    await assertAccessible(app, "the settings dialog with the up-to-date mark");
    assert.ok(feed.requests.some((r) => r.path === "/downloads/desktop/latest.json" && r.accept === "application/json"));
    await closeSettings(app);
    dialog = await openSettings(app);
    await control(app);
    assert.equal((await dialog.findElements(By.css("[data-testid=up-to-date]"))).length, 0);

    // A package changed after signing is never offered.
    await feed.publish("1.5.0", bytes, { tamper: true });
    await checkNow(app);
    await waitForToast(app, "Couldn't check for updates. Try again later.");
    assert.equal((await control(app)).id, "update-check");
    assert.deepEqual((await app.invoke("update_state", {})).value, { enabled: true, ready: null });
    assert.ok(
      feed.requests.some((r) => r.path.endsWith("_x86_64.bin") && r.accept === "application/octet-stream"),
      "the package was fetched as octet-stream",
    );

    // A signed release turns the button into the restart, and the notice comes once.
    await feed.publish("1.5.0", bytes);
    await checkNow(app);
    const restart = await waitFor(async () => {
      const found = await control(app);
      return found.id === "update-restart" ? found.element : null;
    }, { what: "the restart button" });
    assert.equal(await restart.getText(), uiText("update.restartTo", { version: "1.5.0" }));
    await waitForToast(app, "Kestrelin 1.5.0 is ready");
    assert.equal(await noticeCount(app, "Kestrelin 1.5.0 is ready"), 1);

    // A second check finds the same version: no second download, no second notice.
    const downloads = feed.requests.filter((r) => r.path.endsWith("_x86_64.bin")).length;
    assert.deepEqual((await app.invoke("update_check", {})).value, { enabled: true, ready: "1.5.0" });
    assert.equal(feed.requests.filter((r) => r.path.endsWith("_x86_64.bin")).length, downloads);
    assert.equal(await noticeCount(app, "Kestrelin 1.5.0 is ready"), 1);

    // The install fails (this copy is not packaged): the toast, and the restart stays.
    await restart.click();
    await waitForToast(app, "The update couldn't be installed.");
    assert.equal((await control(app)).id, "update-restart");
    assert.deepEqual((await app.invoke("update_state", {})).value, { enabled: true, ready: "1.5.0" });
    assert.equal(app.child.exitCode, null, "the program still runs");

    // Switching the language replaces the notice with the same one in Romanian.
    const romanian = await dialog.findElement(By.css("[data-setting=settings-language] [role=radio]:nth-child(2)"));
    await romanian.click();
    await waitForToast(app, "Kestrelin 1.5.0 e gata");
    assert.equal(await noticeCount(app, "Kestrelin 1.5.0 is ready"), 0);
    assert.equal(await noticeCount(app, "Kestrelin 1.5.0 e gata"), 1);
    await assertAccessible(app, "the settings dialog with its restart button and the update notice, in Romanian");
  });
});
