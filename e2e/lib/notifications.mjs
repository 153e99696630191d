import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { desktopTools } from "./paths.mjs";
import { waitFor } from "./wait.mjs";

async function records(file) {
  try {
    return (await readFile(file, "utf8")).split("\n").filter(Boolean).map((line) => JSON.parse(line));
  } catch {
    return [];
  }
}

/** What a recording notification server received, one record per Notify, oldest first. */
export class NotificationLog {
  constructor(file = process.env.KESTRELIN_NOTIFICATION_LOG) {
    this.file = file;
  }

  async all() {
    return (await records(this.file)).filter((entry) => entry.method === undefined);
  }

  /** The ids the program withdrew (CloseNotification), oldest first. */
  async closed() {
    return (await records(this.file)).filter((entry) => entry.method === "CloseNotification").map((entry) => entry.id);
  }

  /** Marks the present end of the log; `next` waits for what comes after it. */
  async mark() {
    return (await this.all()).length;
  }

  /** Waits until `count` notifications have come after `mark`; gives them. */
  async next(mark, { count = 1, timeout = 15000 } = {}) {
    return waitFor(
      async () => {
        const after = (await this.all()).slice(mark);
        return after.length >= count ? after : null;
      },
      { timeout, what: `${count} notification(s)` },
    );
  }
}

/**
 * A recording notification server of the test's own on the session bus, announcing the given
 * capabilities besides "body". It takes the name over from the desktop session's server, which
 * gets it back when this one stops. It acts as a real server does when the user acts on a
 * notification: `invoke` (ActionInvoked, "default" for a click on the notification), `reply` (an
 * inline reply's NotificationReplied).
 */
export async function startNotificationServer({ capabilities = [] } = {}) {
  const dir = await mkdtemp(path.join(tmpdir(), "kestrelin-notify-"));
  const file = path.join(dir, "notifications.jsonl");
  const args = [path.join(desktopTools, "notification_server.py"), file, "--replace"];
  if (capabilities.length) args.push("--capabilities", capabilities.join(","));
  const child = spawn("/usr/bin/python3", args, { stdio: ["pipe", "pipe", "inherit"] });
  await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (data) => {
      out += data;
      if (out.includes("ready")) resolve();
    });
    child.once("exit", () => reject(new Error("the notification server ended before owning its name")));
  });
  const send = (line) => child.stdin.write(`${line}\n`);
  return {
    log: new NotificationLog(file),
    invoke: (id, key = "default") => send(`invoke ${id} ${key}`),
    reply: (id, text) => send(`reply ${id} ${text.replace(/\n/g, " ")}`),
    async stop() {
      const ended = new Promise((resolve) => child.once("exit", resolve));
      child.kill();
      await ended;
      await rm(dir, { recursive: true, force: true });
    },
  };
}
