import { mkdtemp, mkdir, writeFile, readFile, chmod } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";

/**
 * A throw-away home for one program run, with its own XDG folders and a default browser that
 * only records the addresses it is asked to open (in `openedLog`).
 */
export async function makeHome(name = "run") {
  const home = await mkdtemp(path.join(tmpdir(), `kestrelin-${name}-`));
  const dirs = {
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_DATA_HOME: path.join(home, ".local/share"),
    XDG_CACHE_HOME: path.join(home, ".cache"),
    XDG_STATE_HOME: path.join(home, ".local/state"),
  };
  for (const dir of Object.values(dirs)) await mkdir(dir, { recursive: true });

  const openedLog = path.join(home, "opened-urls.txt");
  const recorder = path.join(home, "record-url.sh");
  await writeFile(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`);
  await chmod(recorder, 0o755);
  const applications = path.join(dirs.XDG_DATA_HOME, "applications");
  await mkdir(applications, { recursive: true });
  const schemes = ["http", "https", "mailto", "tel"].map((s) => `x-scheme-handler/${s}`);
  await writeFile(
    path.join(applications, "kestrelin-test-browser.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Test browser",
      `Exec=${recorder} %u`,
      `MimeType=${schemes.join(";")};`,
      "NoDisplay=true",
      "",
    ].join("\n"),
  );
  await writeFile(
    path.join(dirs.XDG_CONFIG_HOME, "mimeapps.list"),
    ["[Default Applications]", ...schemes.map((s) => `${s}=kestrelin-test-browser.desktop`), ""].join("\n"),
  );

  return {
    home,
    openedLog,
    env: { HOME: home, ...dirs },
    async openedUrls() {
      try {
        return (await readFile(openedLog, "utf8")).split("\n").filter(Boolean);
      } catch {
        return [];
      }
    },
  };
}
