import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, readFile, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { App } from "../lib/app.mjs";
import { appDir, olderBinary, requireOlderBinary } from "../lib/appimage.mjs";
import { Feed } from "../lib/feed.mjs";
import { makeHome } from "../lib/home.mjs";
import { binary } from "../lib/paths.mjs";
import { waitFor } from "../lib/wait.mjs";

// Someone who controls the update feed and the download host, but not the release key, tries to
// make an AppImage copy (the AppImage-kind build of an older version, hidden in the tray, which
// installs by itself) replace itself with bytes of their choosing, using only genuine signed
// releases: a Debian package offered as the AppImage, and a genuine signature marked as a legacy
// one over the 64 bytes of the package's hash. Each is refused by the check the user starts and
// by the background check, and the copy goes on running from its unchanged file.

let feed;
before(async () => {
  feed = await Feed.start();
});
after(() => feed?.close());

const appimageTargets = ["linux-x86_64-appimage", "linux-x86_64"];

test("an AppImage copy refuses a package of another kind and a legacy-flipped signature", async () => {
  await requireOlderBinary();
  const root = await mkdtemp(path.join(tmpdir(), "kestrelin-attack-"));
  const older = await appDir(root, "older", olderBinary);
  const newer = await appDir(root, "newer", binary);
  const appImage = path.join(root, "Kestrelin-x86_64.AppImage");
  await writeFile(appImage, older.launcher, { mode: 0o750 });

  // A genuine Debian release, listed by the attacker for AppImage copies too.
  await feed.publish("1.0.0", Buffer.from("!<arch>\ndebian-binary   a genuine Debian package\n"), { kind: "deb" });
  await feed.listAlsoUnder("linux-x86_64-deb", appimageTargets);

  const app = await App.start({ home: await makeHome("attack"), executable: appImage, args: ["--hidden"], name: "attack" });
  try {
    await app.connect({ timeout: 60000 });
    const packageRequests = () => feed.requests.filter((r) => r.accept === "application/octet-stream").length;
    const refused = async (what) => {
      const answer = await app.invoke("update_check", {});
      assert.equal(answer.ok, false, `${what}: the check fails (${JSON.stringify(answer)})`);
      assert.deepEqual((await app.invoke("update_state", {})).value, { enabled: true, ready: null }, `${what}: nothing is ready`);
      assert.equal(await readFile(appImage, "utf8"), older.launcher, `${what}: the AppImage file is unchanged`);
      assert.equal(app.child.exitCode, null, `${what}: the copy still runs`);
    };

    await refused("the Debian package");
    assert.match((await app.invoke("update_check", {})).error, /appimage/);
    // The background check (30 s after the start) meets the same feed, and its silent install
    // finds nothing to install: besides the two checks above, one more download.
    await waitFor(() => packageRequests() >= 3, { timeout: 90000, what: "the background check's download" });
    await refused("the Debian package, after the background check");

    // The legacy flip of a genuine AppImage release.
    await feed.publish("1.0.0", Buffer.from(newer.launcher), { kind: "appimage" });
    const hash = await feed.legacyFlip("linux-x86_64-appimage");
    assert.equal(hash.length, 64);
    await refused("the legacy-flipped signature");
  } finally {
    await app.stop();
  }
});
