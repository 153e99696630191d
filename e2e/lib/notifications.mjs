import { readFile } from "node:fs/promises";
import { waitFor } from "./wait.mjs";

/** What a recording notification server received, one record per Notify, oldest first. */
export class NotificationLog {
  constructor(file = process.env.KESTRELIN_NOTIFICATION_LOG) {
    this.file = file;
  }

  async all() {
    try {
      return (await readFile(this.file, "utf8")).split("\n").filter(Boolean).map((line) => JSON.parse(line));
    } catch {
      return [];
    }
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
