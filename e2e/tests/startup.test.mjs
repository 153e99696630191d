import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { copyFile, mkdir, mkdtemp, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { withApp } from "../lib/fixture.mjs";
import { App } from "../lib/app.mjs";
import { makeHome } from "../lib/home.mjs";
import { binary } from "../lib/paths.mjs";
import { sleep, waitFor } from "../lib/wait.mjs";

const shown = (app) => app.waitShown("a shown window");

/** The note an install leaves for the next start: how the window was, when, and to which version. */
async function leaveUpdateNote(home, window) {
  const folder = path.join(home.env.XDG_DATA_HOME, "io.kestrelin.desktop");
  await mkdir(folder, { recursive: true });
  await writeFile(path.join(folder, "window-after-update"), `${window} ${Math.floor(Date.now() / 1000)} 1.0.0`);
}

test("--hidden starts with no window shown; any other argument shows it; an update's note overrides both", async (t) => {
  for (const [args, visible, note] of [
    [["--hidden"], false],
    [["--unknown", "--hidden"], false],
    [[], true],
    [["--hiddenx"], true],
    [["-hidden"], true],
    [[], false, "hide"],
    [["--hidden"], true, "show"],
  ]) {
    await t.test(JSON.stringify(args) + (note ? ` after an update that left "${note}"` : ""), async () => {
      const home = await makeHome("startup");
      if (note) await leaveUpdateNote(home, note);
      await withApp({ args, home }, async (app) => {
        if (visible) {
          await shown(app);
        } else {
          // The page has loaded, so setup has run; the window was never shown.
          await sleep(500);
          assert.deepEqual(await app.visibleWindows(), []);
        }
      });
    });
  }
});

/** Runs a second copy to its end; gives its status and output. */
async function secondCopy(args, home) {
  const copy = await App.start({ args, home, name: "second" });
  const { code } = await copy.exited;
  return { code, stderr: copy.stderr };
}

test("a second copy hands over, exits 0 and brings the first copy's window back", async () => {
  const first = await App.start({ args: ["--hidden"] });
  try {
    await first.connect();
    assert.deepEqual(await first.visibleWindows(), []);
    const home = await makeHome("second");
    const second = await secondCopy(["--hidden"], home);
    assert.equal(second.code, 0);
    await shown(first);
    // The launcher hands over on its own: it needs neither the program proper beside it nor
    // anything that program links.
    await first.requestClose();
    await waitFor(async () => (await first.visibleWindows()).length === 0, { what: "the window hidden" });
    const alone = await mkdtemp(path.join(tmpdir(), "kestrelin-launcher-"));
    await copyFile(binary, path.join(alone, "kestrelin"));
    const launch = spawn(path.join(alone, "kestrelin"), [], { env: { ...process.env, ...home.env }, stdio: "ignore" });
    const [code] = await once(launch, "exit");
    assert.equal(code, 0, "the launcher alone handed over");
    await shown(first);
  } finally {
    await first.stop();
  }
});

test("without a reachable session bus each copy starts normally, so two run side by side", async () => {
  const env = { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/kestrelin-bus" };
  const copies = [await App.start({ env, name: "nobus-first" }), await App.start({ env, name: "nobus-second" })];
  try {
    for (const copy of copies) {
      await copy.connect();
      await shown(copy);
    }
    assert.deepEqual(
      copies.map((copy) => copy.child.exitCode),
      [null, null],
    );
  } finally {
    for (const copy of copies) await copy.stop();
  }
});

test("five copies started at once leave one running process", async () => {
  const home = await makeHome("five");
  const apps = await Promise.all(Array.from({ length: 5 }, () => App.start({ args: ["--hidden"], home, name: "five" })));
  const copies = apps.map((app) => app.child);
  const ends = apps.map((app) => app.exited);
  try {
    // Four hand over and end with status 0; one keeps running.
    const settled = await waitFor(
      async () => {
        const done = copies.filter((c) => c.exitCode !== null);
        return done.length >= 4 ? done : null;
      },
      { timeout: 30000, what: "four copies to end" },
    );
    await sleep(1000);
    assert.equal(copies.filter((c) => c.exitCode === null).length, 1);
    for (const copy of settled) assert.equal(copy.exitCode, 0);
  } finally {
    for (const copy of copies) copy.kill("SIGTERM");
    await Promise.all(ends);
  }
});

test("without a usable display the program ends with status 101 and says why", async () => {
  const home = await makeHome("nodisplay");
  for (const display of [undefined, ":987"]) {
    const copy = await App.start({ home, name: "nodisplay", env: { DISPLAY: display, WAYLAND_DISPLAY: undefined } });
    const { code } = await copy.exited;
    await copy.closed;
    assert.equal(code, 101);
    assert.ok(copy.stderr.startsWith("error while running Kestrelin: "), JSON.stringify(copy.stderr));
  }
});
