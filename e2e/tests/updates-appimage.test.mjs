import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, readFile, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { App } from "../lib/app.mjs";
import { appDir, olderBinary, requireOlderBinary, runningFrom } from "../lib/appimage.mjs";
import { Feed } from "../lib/feed.mjs";
import { makeHome } from "../lib/home.mjs";
import { binary } from "../lib/paths.mjs";
import { waitFor } from "../lib/wait.mjs";

// An AppImage copy whose window is hidden installs a newer signed release by itself and comes back
// hidden, running the new version. The older copy is the AppImage-kind build (version 0.9.0,
// scripts/build.sh appimage); the newer release is the test build, each in an AppImage stand-in
// (e2e/lib/appimage.mjs).

let feed;
before(async () => {
  feed = await Feed.start();
});
after(() => feed?.close());

test("a hidden AppImage copy installs a newer release by itself and comes back hidden with it", async () => {
  await requireOlderBinary();
  const root = await mkdtemp(path.join(tmpdir(), "kestrelin-appimage-"));
  const older = await appDir(root, "older", olderBinary);
  const newer = await appDir(root, "newer", binary);
  const appImage = path.join(root, "Kestrelin-x86_64.AppImage");
  await writeFile(appImage, older.launcher, { mode: 0o750 });
  await feed.publish("1.0.0", Buffer.from(newer.launcher), { kind: "appimage" });

  const home = await makeHome("appimage");
  const first = await App.start({ home, executable: appImage, args: ["--hidden"], name: "appimage-older" });
  let second;
  try {
    // The first check comes 30 s after the start; the download, the install and the restart follow
    // without a word from anyone.
    const { code } = await first.waitExit(120000);
    assert.equal(code, 0, `the older copy ended in order (standard error: ${first.stderr.slice(-2000)})`);
    assert.ok(
      feed.requests.some((r) => r.path.endsWith(".AppImage") || r.accept === "application/octet-stream"),
      "the package was downloaded",
    );
    assert.equal(await readFile(appImage, "utf8"), newer.launcher, "the AppImage file holds the new release");
    assert.equal((await stat(appImage)).mode & 0o777, 0o750, "the file keeps its mode");

    // The new copy writes to the older copy's standard error, which it inherited.
    const [pid] = await waitFor(async () => {
      const pids = await runningFrom(newer.program);
      return pids.length > 0 ? pids : null;
    }, { timeout: 30000, what: "the new version to start" }).catch((error) => {
      throw new Error(`${error.message}\nstandard error since the update: ${first.stderr.slice(-3000)}`);
    });
    second = App.adopt(pid, first);
    const args = (await readFile(`/proc/${pid}/cmdline`, "utf8")).split("\0").filter(Boolean).slice(1);
    assert.deepEqual(args, ["--hidden"], "the same arguments");
    // The whole start of the new copy, sanitized and on a loaded machine, lies inside this wait.
    await second.connect({ timeout: 60000 });

    const info = await second.invoke("server_info", {});
    assert.equal(info.value.version, "1.0.0", "the new version runs");
    assert.ok((await second.allWindows()).length > 0, "the new copy has its window");
    assert.deepEqual(await second.visibleWindows(), [], "and keeps it hidden");
    assert.deepEqual(await runningFrom(older.program), [], "the older copy is gone");
  } finally {
    await first.stop();
    await second?.stop();
  }
});
