import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { serverOrigin } from "./paths.mjs";

const run = promisify(execFile);

/** The attributes under which the program keeps the refresh token of the test server. */
export const tokenItem = [
  "service",
  "io.kestrelin.desktop",
  "username",
  `refresh-token@${new URL(serverOrigin).host}`,
  "target",
  "default",
];

/** The stored refresh token, read back through the Secret Service; null when there is none. */
export async function storedToken() {
  try {
    const { stdout } = await run("secret-tool", ["lookup", ...tokenItem]);
    return stdout.length > 0 ? stdout : null;
  } catch {
    return null;
  }
}

export async function forgetToken() {
  await run("secret-tool", ["clear", ...tokenItem]).catch(() => {});
}

export async function storeToken(value) {
  const child = execFile("secret-tool", ["store", "--label=Kestrelin test", ...tokenItem]);
  child.stdin.end(value);
  await new Promise((resolve, reject) => child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`secret-tool ${code}`)))));
}
