// The program as the Debian package installed it: run by scripts/test-package.sh inside a private
// desktop session once the package is in place. KESTRELIN_BINARY names the installed executable.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import { promisify } from "node:util";
import { withApp } from "../lib/fixture.mjs";
import { Feed } from "../lib/feed.mjs";
import { Inspector, inspectorEnv } from "../lib/inspector.mjs";
import { waitFor } from "../lib/wait.mjs";

const run = promisify(execFile);
const entry = "/usr/share/applications/io.kestrelin.desktop.desktop";

/** The X properties of one window, as xprop prints them. */
async function property(window, name) {
  const { stdout } = await run("xprop", ["-id", window, "-notype", name], { maxBuffer: 64 << 20 });
  return stdout;
}

/** The page through the web view's inspector; a failure says what the program was doing. */
async function attach(app, port) {
  try {
    return await Inspector.attach(port, { timeout: 30000 });
  } catch (error) {
    throw new Error(`${error.message}\n${await app.describe()}`, { cause: error });
  }
}

test("the installed copy reports the package kind deb and its window carries the entry's class and icon", async () => {
  const inspector = await inspectorEnv();
  await withApp(
    {
      args: ["--hidden"],
      // The page is reached through the web view's own inspector: a release build has no
      // WebDriver automation.
      env: { WEBKIT_INSPECTOR_SERVER: undefined, ...inspector.env },
      connect: false,
      name: "package",
    },
    async (app) => {
      const page = await attach(app, inspector.port);
      try {
        await waitFor(() => page.evaluate("typeof window.__KESTRELIN__?.invoke === 'function'"), {
          what: "the page bridge",
        });
        await page.evaluate(`window.__KESTRELIN__.invoke("shell:app_package_kind", {})
          .then((kind) => { window.packageKindAnswer = { kind }; },
                (error) => { window.packageKindAnswer = { error: String(error) }; })`);
        const answer = await waitFor(() => page.evaluate("window.packageKindAnswer"), {
          what: "the package kind",
        });
        assert.deepEqual(answer, { kind: "deb" });
      } finally {
        page.close();
      }
      assert.deepEqual(await app.visibleWindows(), [], "--hidden shows no window");

      // Starting the launcher entry hands over to the running copy, which shows its window.
      await run("gio", ["launch", entry], { env: { ...process.env, ...app.home.env } });
      const [window] = await waitFor(() => app.visibleWindows().then((w) => (w.length ? w : null)), {
        what: "the window shown by the launcher entry",
      });
      const startupClass = /^StartupWMClass=(.*)$/m.exec(await readFile(entry, "utf8"))?.[1];
      assert.equal(startupClass, "io.kestrelin.desktop");
      assert.equal((await property(window, "WM_CLASS")).trim(), `WM_CLASS = "${startupClass}", "${startupClass}"`);
      // The themed icon comes at the installed sizes; the compiled-in one only at 32 pixels.
      const sizes = [...(await property(window, "_NET_WM_ICON")).matchAll(/Icon \((\d+) x \d+\)/g)].map((m) => +m[1]);
      assert.ok(sizes.some((size) => size > 32), `window icon sizes: ${sizes.join(", ")}`);
    },
  );
});

test("the installed copy finds and verifies a release signed with its key and refuses one signed with another", async () => {
  // The package was built with the tests' key and the feed on loopback; the release is the
  // package itself, announced as a newer version.
  const packageFile = process.env.KESTRELIN_PACKAGE_FILE;
  assert.ok(packageFile, "KESTRELIN_PACKAGE_FILE names the built package");
  const bytes = await readFile(packageFile);
  const feed = await Feed.start();
  const inspector = await inspectorEnv();
  try {
    await withApp(
      {
        args: ["--hidden"],
        env: { WEBKIT_INSPECTOR_SERVER: undefined, ...inspector.env },
        connect: false,
        name: "package-update",
      },
      async (app) => {
        const page = await attach(app, inspector.port);
        try {
          await waitFor(() => page.evaluate("typeof window.__KESTRELIN__?.invoke === 'function'"), {
            what: "the page bridge",
          });
          const invoke = async (command) => {
            await page.evaluate(`window.answer = undefined; window.__KESTRELIN__.invoke(${JSON.stringify(command)}, {})
              .then((value) => { window.answer = { value }; }, (error) => { window.answer = { error: String(error) }; })`);
            return waitFor(() => page.evaluate("window.answer"), { timeout: 60000, what: `the answer to ${command}` });
          };

          await feed.publish("1.0.1", bytes, { kind: "deb", key: "other.key" });
          const refused = await invoke("update_check");
          assert.ok(refused.error, `a release signed with another key is refused: ${JSON.stringify(refused)}`);
          assert.deepEqual(await invoke("update_state"), { value: { enabled: true, ready: null } });

          await feed.publish("1.0.1", bytes, { kind: "deb" });
          assert.deepEqual(await invoke("update_check"), { value: { enabled: true, ready: "1.0.1" } });
          assert.ok(
            feed.requests.some((r) => r.path.endsWith("_x86_64.deb") && r.accept === "application/octet-stream"),
            "the package was downloaded",
          );
        } finally {
          page.close();
        }
      },
    );
  } finally {
    await feed.close();
  }
});
