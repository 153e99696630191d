import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { startFeedServer } from "../../devserver/src/feed.js";
import { repoRoot } from "./paths.mjs";

const run = promisify(execFile);

/** The update origin the test build was made with. */
export const updateOrigin = process.env.KESTRELIN_TEST_UPDATES ?? "http://127.0.0.1:47833";
const keys = path.join(repoRoot, "native/updates/tests/keys");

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

  /**
   * Publishes `bytes` as release `version` through the release tool; `tamper` changes a byte after
   * signing. The kind "any" (a kind-neutral package) is what copies that were not packaged, such
   * as the test build, read. `key` names the secret key of native/updates/tests/keys that signs.
   */
  async publish(version, bytes, { kind = "any", tamper = false, key = "test.key" } = {}) {
    await this.clear();
    const built = path.join(this.folder, `.built.${kind}`);
    await writeFile(built, bytes);
    await run("node", [
      path.join(repoRoot, "scripts/release.mjs"),
      "--package", built,
      "--version", version,
      "--kind", kind,
      "--key", path.join(keys, key),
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

  /** The feed document as published. */
  async document() {
    return JSON.parse(await readFile(path.join(this.folder, "latest.json"), "utf8"));
  }

  async writeDocument(document) {
    await writeFile(path.join(this.folder, "latest.json"), JSON.stringify(document));
  }

  /**
   * What someone who controls the feed and the download host can make of a genuine release: the
   * entry of target `from` also listed under the targets `to` (a package of one kind offered to
   * copies of another).
   */
  async listAlsoUnder(from, to) {
    const document = await this.document();
    for (const target of to) document.platforms[target] = document.platforms[from];
    await this.writeDocument(document);
  }

  /**
   * The same attacker's legacy flip: the genuine prehashed signature of the entry `target` marked
   * as a legacy one, and in place of the package the 64 bytes of its BLAKE2b-512 hash, which that
   * signature covers.
   */
  async legacyFlip(target) {
    const document = await this.document();
    const entry = document.platforms[target];
    const lines = Buffer.from(entry.signature, "base64").toString().split("\n");
    const algorithm = Buffer.from(lines[1], "base64");
    algorithm[1] = "d".charCodeAt(0);
    lines[1] = algorithm.toString("base64");
    entry.signature = Buffer.from(lines.join("\n")).toString("base64");
    await this.writeDocument(document);
    const name = decodeURIComponent(new URL(entry.url).pathname.split("/").pop());
    const file = path.join(this.folder, name);
    const hash = createHash("blake2b512").update(await readFile(file)).digest();
    await writeFile(file, hash);
    return hash;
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
