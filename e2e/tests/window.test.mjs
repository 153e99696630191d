import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFile } from "node:child_process";
import { once } from "node:events";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { withApp } from "../lib/fixture.mjs";
import { makeHome } from "../lib/home.mjs";
import { binary } from "../lib/paths.mjs";
import { sleep, waitFor } from "../lib/wait.mjs";
import { onWayland } from "../lib/wayland.mjs";

const run = promisify(execFile);
const shown = (app) => app.waitShown("a shown window");
const hidden = (app) => app.waitHidden();

/** Another launch of the program, as the launcher makes it: it hands over and ends with status 0. */
async function launchAgain(app) {
  const child = spawn(binary, [], { env: { ...process.env, ...app.home.env }, stdio: "ignore" });
  const [code] = await once(child, "exit");
  assert.equal(code, 0);
}

test("a close request hides the window while close-to-tray is on, the start value", async () => {
  await withApp({ name: "close-default" }, async (app) => {
    await shown(app);
    await app.settled();
    await app.requestClose();
    await hidden(app);
    await sleep(300);
    assert.equal(app.child.exitCode, null);
    // Turned off and on again before the next close: still hides.
    assert.deepEqual(await app.invoke("set_close_to_tray", { enabled: false }), { ok: true, value: null });
    assert.deepEqual(await app.invoke("set_close_to_tray", { enabled: true }), { ok: true, value: null });
    await launchAgain(app);
    await shown(app);
    await app.requestClose();
    await hidden(app);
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

/** The page's size and the screen's, in CSS pixels. */
const sizes = (app) =>
  app.script(`return { inner: [innerWidth, innerHeight], screen: [screen.availWidth, screen.availHeight] }`);

/** Waits until the page is `width` x `height`; gives the sizes. */
async function pageSize(app, width, height) {
  return waitFor(
    async () => {
      const now = await sizes(app);
      return now.inner[0] === width && now.inner[1] === height ? now : null;
    },
    { what: `a page of ${width} x ${height}` },
  );
}

/** Ends the program the clean way, which keeps the window's state. */
async function quit(app) {
  await app.script(`setTimeout(() => window.__KESTRELIN__.invoke("quit_app", {}), 100); return true`);
  assert.equal((await app.waitExit()).code, 0);
}

const stateFile = (home) => path.join(home.env.XDG_DATA_HOME, "io.kestrelin.desktop", "window-state");

async function readState(home) {
  const text = await readFile(stateFile(home), "utf8");
  const value = (key) => /^(\S+)=(\S+)$/m.test(text) && new RegExp(`^${key}=(\\S+)$`, "m").exec(text)?.[1];
  return { width: Number(value("width")), height: Number(value("height")), maximized: value("maximized") === "true" };
}

async function leaveState(home, { width, height, maximized }) {
  await mkdir(path.dirname(stateFile(home)), { recursive: true });
  await writeFile(stateFile(home), `[window]\nwidth=${width}\nheight=${height}\nmaximized=${maximized}\n`);
}

/** Whether the window is maximised as the display has it. */
async function maximised(app) {
  if (onWayland) {
    // The compositor gives a maximised window the whole output below its panel, with no shadow.
    const { inner, screen } = await sizes(app);
    return inner[0] === screen[0];
  }
  // Without a window manager in the test session nothing maximises the window; what the program
  // asks of the display is on the window, in its state property.
  const [id] = await app.visibleWindows();
  const { stdout } = await run("xprop", ["-id", id, "_NET_WM_STATE"]);
  return /_NET_WM_STATE_MAXIMIZED_VERT/.test(stdout) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(stdout);
}

test("the inner size starts at 1120 x 740 and never goes under 760 x 520", async () => {
  await withApp({ name: "minimum-size" }, async (app) => {
    await shown(app);
    await app.settled();
    await pageSize(app, 1120, 740);
    // Asked for less than the minimum, the window stops at it: inside, not counting what the
    // window draws around the page.
    await app.driver.manage().window().setRect({ width: 300, height: 200 });
    await pageSize(app, 760, 520);
    await app.driver.manage().window().setRect({ width: 900, height: 600 });
    await pageSize(app, 900, 600);
  });
});

test("the size and the maximised state come back after a restart", async () => {
  const home = await makeHome("window-state");
  await withApp({ home, name: "window-state-first" }, async (app) => {
    await shown(app);
    await app.settled();
    await app.driver.manage().window().setRect({ width: 1000, height: 640 });
    await pageSize(app, 1000, 640);
    await quit(app);
  });
  assert.deepEqual(await readState(home), { width: 1000, height: 640, maximized: false });
  await withApp({ home, name: "window-state-again" }, async (app) => {
    await shown(app);
    await app.settled();
    await pageSize(app, 1000, 640);
    assert.equal(await maximised(app), false);
    if (!onWayland) {
      await quit(app);
      return;
    }
    await app.driver.manage().window().maximize();
    await waitFor(() => maximised(app), { what: "the window maximised" });
    await quit(app);
  });
  if (!onWayland) {
    // Nothing can maximise the window here (see maximised): the state is left as a maximised
    // window leaves it.
    await leaveState(home, { width: 1000, height: 640, maximized: true });
  }
  // The size under the maximised window stays the user's own.
  assert.deepEqual(await readState(home), { width: 1000, height: 640, maximized: true });
  await withApp({ home, name: "window-state-maximised" }, async (app) => {
    await shown(app);
    await app.settled();
    await waitFor(() => maximised(app), { what: "the window maximised" });
    await quit(app);
  });
  assert.deepEqual(await readState(home), { width: 1000, height: 640, maximized: true });
});

test("a kept size larger than the screen, or smaller than the minimum, is corrected", async () => {
  for (const [kept, fits] of [
    [{ width: 4000, height: 3000 }, (inner, screen) => inner[0] === screen[0] && inner[1] <= screen[1] && inner[1] > 600],
    [{ width: 200, height: 100 }, (inner) => inner[0] === 760 && inner[1] === 520],
  ]) {
    const home = await makeHome("window-state-corrected");
    await leaveState(home, { ...kept, maximized: false });
    await withApp({ home, name: "window-state-corrected" }, async (app) => {
      await shown(app);
      await app.settled();
      const { inner, screen } = await waitFor(
        async () => {
          const now = await sizes(app);
          return fits(now.inner, now.screen) ? now : null;
        },
        { what: `a window inside the screen and over the minimum, kept ${kept.width} x ${kept.height}` },
      );
      await quit(app);
      const state = await readState(home);
      assert.deepEqual([state.width, state.height], inner, `the corrected size is kept (screen ${screen})`);
    });
  }
});
