import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { desktopTools } from "./paths.mjs";

/**
 * The desktop's file chooser as a user would work it: the file-chooser portal's stand-in on the
 * bus of `env` (the test session's own when none is given), answering each question with the
 * next of `answers` (a file's path, or "cancel"). The program goes through it when started with
 * `FileChooser.env` (GTK told to use the desktop's portals). `calls()` gives what was asked.
 */
export class FileChooser {
  /** The environment members that make the program ask the portal for files. */
  static env = { GTK_USE_PORTAL: "1" };

  static async start(answers, env = {}) {
    const dir = await mkdtemp(path.join(tmpdir(), "kestrelin-chooser-"));
    const log = path.join(dir, "calls.jsonl");
    const child = spawn("/usr/bin/python3", [path.join(desktopTools, "file_chooser_portal.py"), log, ...answers], {
      env: { ...process.env, ...env },
      stdio: ["ignore", "pipe", "inherit"],
    });
    const [line] = await Promise.race([
      once(createInterface({ input: child.stdout }), "line"),
      once(child, "exit").then(([code]) => {
        throw new Error(`the file-chooser portal ended with ${code} before it owned its name`);
      }),
    ]);
    if (line !== "ready") throw new Error(`the file-chooser portal said ${line}`);
    return new FileChooser(child, dir, log);
  }

  constructor(child, dir, log) {
    this.child = child;
    this.dir = dir;
    this.log = log;
  }

  /** Each question asked so far: {method, title, answer}. */
  async calls() {
    try {
      return (await readFile(this.log, "utf8")).split("\n").filter(Boolean).map((line) => JSON.parse(line));
    } catch {
      return [];
    }
  }

  async stop() {
    this.child.kill();
    await rm(this.dir, { recursive: true, force: true });
  }
}
