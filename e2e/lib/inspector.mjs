import WebSocket from "ws";
import { settledPage } from "./page.mjs";
import { freePort } from "./ports.mjs";
import { waitFor } from "./wait.mjs";

// The web view's own inspector, to look at the page at moments WebDriver cannot reach, such as the
// first statement of the UI's main script.

/** Environment for App.start that opens the web view's inspector over HTTP on a free port. */
export async function inspectorEnv() {
  const port = await freePort();
  return { port, env: { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` } };
}

/**
 * A client of the web view's inspector protocol, through the inspector's HTTP server: the same
 * protocol the Web Inspector front end speaks, so the page itself carries nothing for it.
 * A page debuggable multiplexes its targets, so page-level commands go through
 * Target.sendMessageToTarget to the page target.
 */
export class Inspector {
  static async attach(port, { timeout = 15000, interval = 200 } = {}) {
    const socketPath = await waitFor(
      async () => {
        const listing = await (await fetch(`http://127.0.0.1:${port}/`)).text();
        const found = /\/socket\/(\d+)\/(\d+)\/([A-Za-z]+)/.exec(listing);
        return found ? found[0] : null;
      },
      { timeout, interval, what: "an inspectable page" },
    );
    const socket = new WebSocket(`ws://127.0.0.1:${port}${socketPath}`);
    await new Promise((resolve, reject) => {
      socket.once("open", resolve);
      socket.once("error", reject);
    });
    const inspector = new Inspector(socket);
    await waitFor(() => inspector.target, { timeout, interval: 10, what: "the page target" });
    return inspector;
  }

  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.target = null;
    socket.on("message", (data) => this.#receive(JSON.parse(String(data)), false));
  }

  #receive(message, fromTarget) {
    if (!fromTarget && message.method === "Target.targetCreated") {
      const info = message.params.targetInfo;
      if (info.type === "page" && !info.isProvisional) this.target = info.targetId;
      return;
    }
    if (!fromTarget && message.method === "Target.didCommitProvisionalTarget") {
      this.target = message.params.newTargetId;
      return;
    }
    if (!fromTarget && message.method === "Target.dispatchMessageFromTarget") {
      this.#receive(JSON.parse(message.params.message), true);
      return;
    }
    if (message.id !== undefined && this.pending.has(message.id)) {
      const { resolve, reject } = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.error) reject(new Error(`inspector: ${message.error.message}`));
      else resolve(message.result);
      return;
    }
    for (const listener of [...this.listeners]) listener(message);
  }

  /** Sends one command to the page target and gives its result. */
  send(method, params = {}) {
    const id = this.nextId++;
    const inner = JSON.stringify({ id, method, params });
    const outer = this.nextId++;
    this.socket.send(
      JSON.stringify({
        id: outer,
        method: "Target.sendMessageToTarget",
        params: { targetId: this.target, message: inner },
      }),
    );
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }

  /** Evaluates `expression` in the page and gives its value. */
  async evaluate(expression) {
    const { result, wasThrown } = await this.send("Runtime.evaluate", { expression, returnByValue: true });
    if (wasThrown) throw new Error(`inspector: the expression threw: ${JSON.stringify(result)}`);
    return result.value;
  }

  /** Waits for the next event named `method` from the page target. */
  next(method, timeout = 15000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.listeners = this.listeners.filter((l) => l !== listener);
        reject(new Error(`inspector: no ${method} within ${timeout} ms`));
      }, timeout);
      const listener = (message) => {
        if (message.method !== method) return;
        clearTimeout(timer);
        this.listeners = this.listeners.filter((l) => l !== listener);
        resolve(message.params);
      };
      this.listeners.push(listener);
    });
  }

  close() {
    this.socket.close();
  }
}

/**
 * Reloads the page with a breakpoint on the first statement of every script whose address
 * matches `urlRegex`, and evaluates `expression` in the page at the first of them to be reached.
 * Gives {url, value}.
 */
export async function evaluateAtScriptStart(inspector, urlRegex, expression) {
  for (let attempt = 1; ; attempt++) {
    // The current page must be done loading its own scripts first: a module it imports late
    // (the adapter) would otherwise stop at the new breakpoint, and the reload would then end
    // that pause instead of the new page making one.
    await waitFor(() => inspector.evaluate(settledPage), { what: "the page's first settled screen" });
    // Should a pause still end before the page has been looked at (the inspector reports the
    // page running again, or answers the resume with "Must be paused"), the look proves
    // nothing either way and the reload is made again.
    const look = await lookAtScriptStart(inspector, urlRegex, expression);
    if (look.whilePaused) return { url: look.url, value: look.value };
    if (attempt === 3) throw new Error("inspector: the page never stayed paused while it was looked at");
  }
}

async function lookAtScriptStart(inspector, urlRegex, expression) {
  await inspector.send("Debugger.enable");
  await inspector.send("Debugger.setBreakpointsActive", { active: true });
  const { breakpointId } = await inspector.send("Debugger.setBreakpointByUrl", {
    lineNumber: 0,
    columnNumber: 0,
    urlRegex,
  });
  // Scripts parsed since the watch began: the reloaded page's. A pause in any other script is the
  // old page running into the breakpoint before it is torn down, and is let go.
  const scripts = new Map();
  const pauses = [];
  let wake = null;
  let paused = false;
  let resumedEarly = false;
  const watch = (message) => {
    if (message.method === "Debugger.scriptParsed") scripts.set(message.params.scriptId, message.params.url);
    if (message.method === "Debugger.paused") {
      paused = true;
      resumedEarly = false;
      pauses.push(message.params);
      wake?.();
    }
    if (message.method === "Debugger.resumed" && paused) resumedEarly = true;
  };
  inspector.listeners.push(watch);
  const nextPause = async () => {
    const deadline = Date.now() + 20000;
    while (pauses.length === 0) {
      const left = deadline - Date.now();
      if (left <= 0) throw new Error("inspector: no pause at the start of a UI script within 20000 ms");
      await new Promise((resolve) => {
        wake = resolve;
        setTimeout(resolve, left);
      });
      wake = null;
    }
    return pauses.shift();
  };
  try {
    const target = inspector.target;
    await inspector.send("Page.reload", { ignoreCache: true });
    let top;
    for (;;) {
      ({
        callFrames: [top],
      } = await nextPause());
      if (scripts.has(top.location.scriptId)) break;
      paused = false;
      await inspector.send("Debugger.resume").catch(() => {});
    }
    // Evaluated in the page's global scope while the script stands still at its first statement.
    const { result, wasThrown } = await inspector.send("Runtime.evaluate", { expression, returnByValue: true });
    const whilePaused = !resumedEarly && inspector.target === target;
    await inspector.send("Debugger.removeBreakpoint", { breakpointId });
    const resumed = await inspector.send("Debugger.resume").then(
      () => true,
      (error) => {
        if (!/Must be paused/.test(error.message)) throw error;
        return false;
      },
    );
    if (!whilePaused || !resumed) return { whilePaused: false };
    if (wasThrown) throw new Error(`inspector: the expression threw: ${JSON.stringify(result)}`);
    return { whilePaused: true, url: scripts.get(top.location.scriptId) ?? null, value: result.value };
  } finally {
    inspector.listeners = inspector.listeners.filter((l) => l !== watch);
    await inspector.send("Debugger.disable").catch(() => {});
  }
}
