import { execFile } from "node:child_process";
import { mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { startFeedServer } from "../../devserver/src/feed.js";
import { repoRoot } from "./paths.mjs";

const run = promisify(execFile);

/** The update origin the test build was made with. */
export const updateOrigin = process.env.KESTRELIN_TEST_UPDATES ?? "http://127.0.0.1:47833";
const testKey = path.join(repoRoot, "native/updates/tests/keys/test.key");

/**
 * The update feed on the test build's update origin, served from a folder of its own that the
 * release tool writes. Empty at start: the feed answers 204.
 */
export class Feed {
  static async start() {
    const folder = await mkdtemp(path.join(tmpdir(), "kestrelin-feed-"));
    const server = await startFeedServer({ folder, port: Number(new URL(updateOrigin).port) });
    return new Feed(folder, server);
  }

  constructor(folder, server) {
    this.folder = folder;
    this.server = server;
  }

  /** What the program asked for, in order: { path, accept }. */
  get requests() {
    return this.server.requests;
  }

  /** Publishes `bytes` as release `version` through the release tool; `tamper` changes a byte after signing. */
  async publish(version, bytes, { kind = "deb", tamper = false } = {}) {
    await this.clear();
    const built = path.join(this.folder, `.built.${kind}`);
    await writeFile(built, bytes);
    await run("node", [
      path.join(repoRoot, "scripts/release.mjs"),
      "--package", built,
      "--version", version,
      "--kind", kind,
      "--key", testKey,
      "--base-url", `${updateOrigin}/downloads/desktop`,
      "--out", this.folder,
    ]);
    await rm(built);
    if (tamper) {
      const name = (await readdir(this.folder)).find((file) => file.includes(version) && !file.endsWith(".minisig"));
      const changed = Buffer.from(bytes);
      changed[0] ^= 1;
      await writeFile(path.join(this.folder, name), changed);
    }
  }

  /** Takes every release away: the feed answers 204 again. */
  async clear() {
    for (const file of await readdir(this.folder)) await rm(path.join(this.folder, file), { force: true });
  }

  async close() {
    await this.server.close();
    await rm(this.folder, { recursive: true, force: true });
  }
}
