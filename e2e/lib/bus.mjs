import { spawn } from "node:child_process";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { desktopTools } from "./paths.mjs";
import { waitFor } from "./wait.mjs";

/**
 * A session bus of a test's own, which starts no service by itself, with the desktop services the
 * test asks for: a recording notification server ("plain", or "markup" announcing body markup)
 * and a status-notifier watcher. The program joins it through `env`. `portal`, when given as
 * {scheme, delay}, is a settings portal that the bus starts only when someone asks it (see
 * e2e/desktop/settings_portal.py); `portalLog()` reads what it recorded.
 */
export async function startPrivateBus({ notifications = null, watcher = false, portal = null } = {}) {
  const dir = await mkdtemp(path.join(tmpdir(), "kestrelin-bus-"));
  const config = path.join(dir, "bus.conf");
  const services = path.join(dir, "services");
  const portalLog = path.join(dir, "portal.jsonl");
  await mkdir(services);
  if (portal) {
    await writeFile(
      path.join(services, "org.freedesktop.portal.Desktop.service"),
      `[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/usr/bin/python3 ${path.join(desktopTools, "settings_portal.py")} ${portalLog} ${portal.scheme} ${portal.delay ?? 0}\n`,
    );
  }
  await writeFile(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=${dir}</listen><servicedir>${services}</servicedir>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>`,
  );
  const daemon = spawn("dbus-daemon", [`--config-file=${config}`, "--print-address", "--nofork"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise((resolve) => daemon.stdout.once("data", (d) => resolve(String(d).trim())));
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
  const children = [daemon];
  const log = path.join(dir, "notifications.jsonl");
  const names = [];
  if (notifications) {
    const args = [path.join(desktopTools, "notification_server.py"), log];
    if (notifications === "markup") args.push("--body-markup");
    children.push(spawn("/usr/bin/python3", args, { env, stdio: "ignore" }));
    names.push("org.freedesktop.Notifications");
  }
  if (watcher) {
    children.push(spawn("status-notifier-watcher", [], { env, stdio: "ignore" }));
    names.push("org.kde.StatusNotifierWatcher");
  }
  const bus = {
    address,
    log,
    /** The environment members that put the program on this bus. */
    env: { DBUS_SESSION_BUS_ADDRESS: address, NO_AT_BRIDGE: "1" },
    async portalLog() {
      try {
        return (await readFile(portalLog, "utf8")).split("\n").filter(Boolean).map((line) => JSON.parse(line));
      } catch {
        return [];
      }
    },
    async received() {
      try {
        return (await readFile(log, "utf8")).split("\n").filter(Boolean).map((line) => JSON.parse(line));
      } catch {
        return [];
      }
    },
    async stop() {
      for (const child of children.reverse()) child.kill();
      await rm(dir, { recursive: true, force: true });
    },
  };
  for (const name of names) {
    await waitFor(() => hasOwner(env, name), { what: `${name} on the private bus` });
  }
  return bus;
}

async function hasOwner(env, name) {
  const child = spawn(
    "gdbus",
    ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
      "--method", "org.freedesktop.DBus.NameHasOwner", name],
    { env, stdio: ["ignore", "pipe", "ignore"] },
  );
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  await new Promise((resolve) => child.on("exit", resolve));
  return out.includes("true");
}
