import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { App } from "../lib/app.mjs";
import { withApp } from "../lib/fixture.mjs";
import { makeHome } from "../lib/home.mjs";
import { waitFor } from "../lib/wait.mjs";

const shown = (app) => app.waitShown("a shown window");

test("toolkit switches on the command line change nothing", async (t) => {
  // A display that does not exist would end start-up, and fatal warnings would abort at the
  // toolkit's first warning, were the arguments handed to the toolkit.
  for (const [args, visible] of [
    [["--display=:4242", "--g-fatal-warnings", "--gtk-debug=all"], true],
    [["--display=:4242", "--hidden"], false],
  ]) {
    await t.test(JSON.stringify(args), async () => {
      await withApp({ args, name: "toolkit-args" }, async (app) => {
        if (visible) {
          await shown(app);
        } else {
          await app.settled();
          assert.deepEqual(await app.visibleWindows(), []);
        }
        assert.equal(await app.invoke("server_info", {}).then((a) => a.ok), true);
        assert.equal(app.child.exitCode, null);
      });
    });
  }
});

test("a second launch in the same turn as the close that ends the program finds no window", async () => {
  await withApp({ name: "close-and-launch" }, async (app) => {
    await shown(app);
    await app.settled();
    assert.deepEqual(await app.invoke("set_close_to_tray", { enabled: false }), { ok: true, value: null });
    // Stopped, the program queues both the close request and the second launch's bus call, and
    // takes them up together when it goes on.
    process.kill(app.pid, "SIGSTOP");
    try {
      await app.requestClose();
      // The bus shows when the second copy has handed its launch to the first.
      const monitor = spawn("dbus-monitor", ["--session", "type='method_call',member='ExecuteCallback'"], {
        stdio: ["ignore", "pipe", "ignore"],
      });
      let seen = "";
      monitor.stdout.on("data", (chunk) => (seen += chunk));
      try {
        await waitFor(() => seen.length > 0, { what: "the bus monitor to start" });
        const home = await makeHome("close-and-launch-second");
        const second = await App.start({ home, name: "close-and-launch-second" });
        try {
          await waitFor(() => seen.includes("member=ExecuteCallback"), { what: "the second launch's call" });
          process.kill(app.pid, "SIGCONT");
          assert.deepEqual(await app.waitExit(), { code: 0, signal: null });
          // The launch is never lost: the first copy took it before the close ended it (the
          // second then ends, its launch handed over), or, already ending, refused it, and the
          // second runs on its own with its window shown.
          const outcome = await waitFor(
            async () => {
              if (second.child.exitCode !== null || second.child.signalCode !== null) return "handed over";
              return (await second.visibleWindows()).length > 0 ? "runs on its own" : null;
            },
            { what: "the second launch handed over or running on its own", timeout: 30000 },
          );
          if (outcome === "handed over") assert.deepEqual(await second.waitExit(), { code: 0, signal: null });
        } finally {
          await second.stop();
        }
      } finally {
        monitor.kill();
      }
    } finally {
      try {
        process.kill(app.pid, "SIGCONT");
      } catch {
        // Already ended.
      }
    }
    assert.doesNotMatch(app.stderr, /CRITICAL|AddressSanitizer|runtime error/);
  });
});
