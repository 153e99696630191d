import { spawn } from "node:child_process";
import { once } from "node:events";
import path from "node:path";
import { repoRoot, serverOrigin } from "./paths.mjs";
import { sleep } from "./wait.mjs";

/** Starts the local service server on a loopback port; resolves once it listens. */
export async function spawnDevServer(port) {
  const child = spawn("node", [path.join(repoRoot, "devserver/src/main.js"), "--port", String(port)], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  let out = "";
  await new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => {
      out += chunk;
      if (out.includes("devserver listening on")) resolve();
    });
    child.once("exit", (code) => reject(new Error(`the service server ended with ${code}`)));
  });
  return child;
}

/**
 * The local service server on the port the test build talks to. A test file starts one, and may
 * stop and start it again to take the server away from the program.
 */
export class DevServer {
  static async start() {
    const server = new DevServer();
    await server.start();
    return server;
  }

  constructor() {
    this.port = Number(new URL(serverOrigin).port);
    this.child = null;
  }

  async start() {
    this.child = await spawnDevServer(this.port);
  }

  async stop() {
    if (!this.child || this.child.exitCode !== null) return;
    const exited = once(this.child, "exit");
    this.child.kill("SIGTERM");
    await Promise.race([exited, sleep(5000)]);
    if (this.child.exitCode === null) this.child.kill("SIGKILL");
    this.child = null;
  }

  async control(name, body = {}) {
    const response = await fetch(`${serverOrigin}/_test/${name}`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`control ${name} answered ${response.status}`);
    return response.status === 204 ? null : response.json();
  }

  async counts() {
    return (await (await fetch(`${serverOrigin}/_test/counts`)).json()).counts;
  }

  async requests() {
    return (await (await fetch(`${serverOrigin}/_test/requests`)).json()).requests;
  }

  reset() {
    return this.control("reset");
  }
}
