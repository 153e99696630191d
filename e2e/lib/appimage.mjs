import { chmod, copyFile, mkdir, readdir, readlink, stat } from "node:fs/promises";
import path from "node:path";
import { repoRoot } from "./paths.mjs";

// What the AppImage runtime amounts to for the program: an executable file that sets APPIMAGE to
// its own path and APPDIR to the folder holding the program, and starts the program from that
// folder.

/** The AppImage-kind build of an older version (scripts/build.sh appimage). */
export const olderBinary =
  process.env.KESTRELIN_APPIMAGE_BINARY ?? path.join(repoRoot, "build/appimage/native/app/kestrelin");

export async function requireOlderBinary() {
  await stat(olderBinary).catch(() => {
    throw new Error(`no AppImage-kind build at ${olderBinary} (scripts/build.sh appimage)`);
  });
}

/**
 * A folder with the program copied into it as the AppImage's mounted contents, and its launcher's
 * text. `launcherFile` is the build's `kestrelin`: it is copied with the program proper beside it
 * (`program`, the file the running copy's process executes).
 */
export async function appDir(root, name, launcherFile) {
  const dir = path.join(root, name);
  await mkdir(path.join(dir, "usr/bin"), { recursive: true });
  const executable = path.join(dir, "usr/bin/kestrelin");
  const program = path.join(dir, "usr/bin/kestrelin-app");
  for (const [from, to] of [[launcherFile, executable], [path.join(path.dirname(launcherFile), "kestrelin-app"), program]]) {
    await copyFile(from, to);
    await chmod(to, 0o755);
  }
  const launcher = [
    "#!/bin/sh",
    `APPDIR='${dir}'`,
    'APPIMAGE=$(readlink -f "$0")',
    "export APPDIR APPIMAGE",
    'exec "$APPDIR/usr/bin/kestrelin" "$@"',
    "",
  ].join("\n");
  return { executable, program, launcher };
}

/** The process ids whose program file is `executable`. */
export async function runningFrom(executable) {
  const found = [];
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const exe = await readlink(`/proc/${entry}/exe`).catch(() => null);
    if (exe === executable) found.push(Number(entry));
  }
  return found;
}
