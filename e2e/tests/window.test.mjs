import { test } from "node:test";
import assert from "node:assert/strict";
import { withApp } from "../lib/fixture.mjs";
import { sleep, waitFor } from "../lib/wait.mjs";

const shown = (app) => waitFor(async () => (await app.visibleWindows()).length > 0, { what: "a shown window" });
const hidden = (app) => waitFor(async () => (await app.visibleWindows()).length === 0, { what: "a hidden window" });

test("a close request hides the window while close-to-tray is on, the start value", async () => {
  await withApp({ name: "close-default" }, async (app) => {
    await shown(app);
    await app.settled();
    await app.requestClose();
    await hidden(app);
    await sleep(300);
    assert.equal(app.child.exitCode, null);
    // Turned off and on again before the close: still hides.
    assert.deepEqual(await app.invoke("set_close_to_tray", { enabled: false }), { ok: true, value: null });
    assert.deepEqual(await app.invoke("set_close_to_tray", { enabled: true }), { ok: true, value: null });
    await app.requestClose();
    await sleep(500);
    assert.equal(app.child.exitCode, null);
  });
});

test("with close-to-tray off a close request ends the program with status 0", async () => {
  await withApp({ name: "close-off" }, async (app) => {
    await shown(app);
    // The page sets the flag from its stored preference once it has drawn; set it after that.
    await app.settled();
    assert.deepEqual(await app.invoke("set_close_to_tray", { enabled: false }), { ok: true, value: null });
    await app.requestClose();
    assert.deepEqual(await app.waitExit(), { code: 0, signal: null });
  });
});

test("quit_app answers null and the program exits with status 0", async () => {
  await withApp({ args: ["--hidden"], name: "quit" }, async (app) => {
    const answer = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__KESTRELIN__.invoke("quit_app", {}).then((v) => done({ value: v }), (e) => done({ error: String(e) }));
       setTimeout(() => done({ value: "no answer before exit" }), 3000);`,
    ).catch(() => ({ value: "session ended before the answer" }));
    // The program may end before the answer reaches the page; an answer, when it comes, is null.
    assert.equal(answer.error, undefined);
    assert.ok([null, "session ended before the answer", "no answer before exit"].includes(answer.value));
    assert.deepEqual(await app.waitExit(), { code: 0, signal: null });
  });
});
