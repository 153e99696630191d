import { execFile, spawn } from "node:child_process";
import { once } from "node:events";
import path from "node:path";
import { promisify } from "node:util";
import { desktopTools } from "./paths.mjs";
import { waitFor } from "./wait.mjs";

const run = promisify(execFile);
const probe = path.join(desktopTools, "tray_probe.py");

async function probeJson(...args) {
  const { stdout } = await run("/usr/bin/python3", [probe, ...args]);
  return JSON.parse(stdout);
}

/**
 * The program's tray item as the status-notifier watcher knows it, read over the bus the way a
 * desktop's tray reads it.
 */
export class TrayItem {
  /** Waits until the program registers its item with the watcher. */
  static async of(app, timeout = 15000) {
    const item = await waitFor(
      async () => (await probeJson("items")).find((entry) => entry.pid === app.pid),
      { timeout, what: "the program's tray item at the watcher" },
    );
    return new TrayItem(item.bus, item.path);
  }

  constructor(bus, objectPath) {
    this.bus = bus;
    this.path = objectPath;
  }

  /** The item's own properties as the watcher's hosts read them: {Id, Title, IconName, ...}. */
  properties() {
    return probeJson("properties", this.bus, this.path);
  }

  /** The menu's items: [{id, label, type, visible, enabled, shortcut}]. */
  menu() {
    return probeJson("layout", this.bus, this.path);
  }

  /** The labels of the menu's items, in order. */
  async labels() {
    return (await this.menu()).map((item) => item.label);
  }

  /** Waits until the menu shows exactly `labels`. */
  async waitForLabels(labels, timeout = 15000) {
    const wanted = JSON.stringify(labels);
    await waitFor(async () => JSON.stringify(await this.labels()) === wanted, {
      timeout,
      what: `the tray menu ${wanted}`,
    });
  }

  /** Clicks the menu item labelled `label`, as the desktop does when the user chooses it. */
  async choose(label) {
    const item = (await this.menu()).find((entry) => entry.label === label);
    if (!item) throw new Error(`no tray menu item "${label}"`);
    await run("/usr/bin/python3", [probe, "click", this.bus, this.path, String(item.id)]);
  }
}

/**
 * A status-notifier host (the panel that shows tray items) registered with the session's
 * watcher until `stop`.
 */
export async function startTrayHost(env = process.env) {
  const child = spawn("/usr/bin/python3", [path.join(desktopTools, "tray_host.py")], {
    env,
    stdio: ["ignore", "pipe", "inherit"],
  });
  const [line] = await once(child.stdout, "data");
  if (!String(line).includes("registered")) throw new Error(`the tray host said ${line}`);
  return {
    async stop() {
      child.kill();
      await once(child, "exit");
    },
  };
}
