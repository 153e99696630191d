import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import { desktopTools } from "./paths.mjs";

const run = promisify(execFile);

/** Whether this run's desktop is the headless Wayland compositor (e2e/desktop/session.sh). */
export const onWayland = process.env.KESTRELIN_E2E_DISPLAY === "wayland";

/**
 * The compositor's scene graph: every view on screen, as weston-debug prints it. A toplevel
 * window is listed while the client shows it, and only then.
 */
export async function sceneGraph() {
  const { stdout } = await run("weston-debug", ["scene-graph"], { timeout: 10000 });
  return stdout;
}

/**
 * The toplevel windows that process `pid` shows: [{surface, title, x, y, width, height}], the
 * position and size as the compositor has them (the whole surface, shadow included).
 */
export async function shownToplevels(pid) {
  const views = [];
  let current = null;
  for (const line of (await sceneGraph()).split("\n")) {
    const head = /^\s*View \d+ \(role xdg_toplevel, PID (\d+), surface ID (\d+), (.*)\):$/.exec(line);
    if (head) {
      current = Number(head[1]) === pid ? { surface: head[2], description: head[3] } : null;
      if (current) views.push(current);
      continue;
    }
    if (/^\s*View \d+ /.test(line)) {
      current = null;
      continue;
    }
    const position = /^\s*position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)$/.exec(line);
    if (current && position) {
      const [x, y, right, bottom] = position.slice(1).map(Number);
      Object.assign(current, { x, y, width: right - x, height: bottom - y });
    }
  }
  return views;
}

/**
 * Asks the program's window to close the way a person does on Wayland, where the window draws
 * its own title bar: its close button, pressed through the accessibility interface (the headless
 * compositor has no pointer).
 */
export async function pressCloseButton(pid) {
  await run("/usr/bin/python3", [path.join(desktopTools, "close_button.py"), String(pid)], { timeout: 20000 });
}
