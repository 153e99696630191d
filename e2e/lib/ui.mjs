import { inflateSync } from "node:zlib";
import WebSocket from "ws";
import { By, Key, until } from "selenium-webdriver";
import { settledPage } from "./page.mjs";
import { freePort } from "./ports.mjs";
import { waitFor } from "./wait.mjs";

/*
 * Helpers for driving the UI's screens in the real window, for reading the window's screenshots,
 * and for talking to the web view's own inspector (to look at the page at moments WebDriver cannot
 * reach, such as the first statement of the UI's main script).
 */

export const demo = { email: "demo@kestrelin.test", password: "kestrelin-demo" };

/** The first element matching `css` that is on screen, or null. */
async function shown(app, css) {
  for (const element of await app.driver.findElements(By.css(css))) {
    try {
      if (await element.isDisplayed()) return element;
    } catch {
      // Gone while we looked.
    }
  }
  return null;
}

/** Waits for the sign-in form; gives its e-mail field. */
export async function waitForSignIn(app, timeout = 15000) {
  return waitFor(() => shown(app, "input[name=email]"), { timeout, what: "the sign-in screen" });
}

/** Waits for the signed-in frame (its empty-conversation heading and the account button). */
export async function waitForSignedIn(app, timeout = 15000) {
  return waitFor(
    async () => {
      const button = await shown(app, "[data-testid=account-button]");
      return button && (await app.driver.findElement(By.css("main h2")).getText()) === "Choose a conversation"
        ? button
        : null;
    },
    { timeout, what: "the signed-in frame" },
  );
}

/** The account button's text once the user has loaded (the initials). */
export async function accountInitials(app) {
  return waitFor(
    async () => (await app.driver.findElement(By.css("[data-testid=account-button]")).getText()).trim(),
    { what: "the initials on the account button" },
  );
}

/** Replaces a field's contents with `text`, as typed by the user. */
export async function typeInto(app, css, text) {
  const field = await app.driver.findElement(By.css(css));
  await field.clear();
  // clear() may leave React's copy of the value behind; select-all and delete goes through input events.
  await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  if (text) await field.sendKeys(text);
  return field;
}

export async function fillSignIn(app, email, password) {
  await typeInto(app, "input[name=email]", email);
  await typeInto(app, "input[name=password]", password);
}

export function submitButton(app) {
  return app.driver.findElement(By.css("form button[type=submit]"));
}

/** The text of the sign-in form's alert line, or null when there is none. */
export async function alertText(app) {
  const alerts = await app.driver.findElements(By.css("[role=alert]"));
  return alerts.length ? (await alerts[0].getText()).trim() : null;
}

/** Submits the sign-in form and waits until the answer is on screen (busy has ended). */
export async function submitAndSettle(app) {
  // A new answer replaces the alert line, so the old one must go first.
  const [previous] = await app.driver.findElements(By.css("[role=alert]"));
  await (await submitButton(app)).click();
  if (previous) await app.driver.wait(until.stalenessOf(previous), 15000);
  return waitFor(
    async () => {
      const form = await app.driver.findElements(By.css("form button[type=submit]"));
      if (!form.length) return { signedIn: true };
      if ((await form[0].getAttribute("aria-busy")) === "true") return null;
      const text = await alertText(app);
      return text === null ? null : { alert: text };
    },
    { what: "the sign-in's answer" },
  );
}

/** Picks a language in the sign-in screen's drop-down list (by the option's visible name). */
export async function chooseLanguage(app, name) {
  const list = await app.driver.findElement(By.css("select"));
  await list.findElement(By.xpath(`.//option[normalize-space(.)='${name}']`)).click();
  await waitFor(async () => (await selectedName(list)) === name, { what: `the language ${name}` });
}

async function selectedName(list) {
  for (const option of await list.findElements(By.css("option"))) {
    if (await option.isSelected()) return (await option.getText()).trim();
  }
  return null;
}

/** Opens the account menu (Radix opens it on pointer-down or on the keyboard) and gives it. */
export async function openAccountMenu(app) {
  const button = await app.driver.findElement(By.css("[data-testid=account-button]"));
  const menu = () => shown(app, "[role=menu]");
  await button.click();
  if (await waitFor(menu, { timeout: 1500, what: "the account menu" }).catch(() => null)) return menu();
  await app.script("arguments[0].focus()", button);
  await button.sendKeys(Key.ENTER);
  return waitFor(menu, { what: "the account menu" });
}

/** Chooses the menu item named `name` in the open menu. */
export async function chooseMenuItem(app, name) {
  const item = await waitFor(
    async () => {
      for (const candidate of await app.driver.findElements(By.css("[role=menuitem]"))) {
        if ((await candidate.getText()).trim() === name) return candidate;
      }
      return null;
    },
    { what: `the menu item "${name}"` },
  );
  await item.click();
}

/* ---------------------------------------------------------------------------------------------- */
/* Screenshots                                                                                     */

/** Decodes an 8-bit, non-interlaced RGB or RGBA PNG into {width, height, rgba}. */
export function decodePng(buffer) {
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  if (!buffer.subarray(0, 8).equals(signature)) throw new Error("not a PNG");
  let offset = 8;
  let header;
  const data = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString("latin1", offset + 4, offset + 8);
    const body = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      header = {
        width: body.readUInt32BE(0),
        height: body.readUInt32BE(4),
        depth: body[8],
        colour: body[9],
        interlace: body[12],
      };
    } else if (type === "IDAT") {
      data.push(body);
    } else if (type === "IEND") {
      break;
    }
    offset += 12 + length;
  }
  const channels = { 2: 3, 6: 4 }[header?.colour];
  if (!channels || header.depth !== 8 || header.interlace !== 0) {
    throw new Error(`unsupported PNG layout ${JSON.stringify(header)}`);
  }
  const { width, height } = header;
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const upLeft = y > 0 && x >= channels ? pixels[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      pixels[y * stride + x] = value & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4, 255);
  for (let i = 0; i < width * height; i++) {
    for (let c = 0; c < channels; c++) rgba[i * 4 + c] = pixels[i * channels + c];
  }
  return { width, height, rgba };
}

/** The mean relative luminance (0 black to 1 white) of the whole image. */
export function meanLuminance(image) {
  let sum = 0;
  const count = image.width * image.height;
  for (let i = 0; i < count; i++) {
    sum += 0.2126 * image.rgba[i * 4] + 0.7152 * image.rgba[i * 4 + 1] + 0.0722 * image.rgba[i * 4 + 2];
  }
  return sum / count / 255;
}

/** The share of pixels (0 to 1) whose colour is within `tolerance` of "#rrggbb" on every channel. */
export function shareOf(image, hex, tolerance = 2) {
  const want = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  let hits = 0;
  const count = image.width * image.height;
  for (let i = 0; i < count; i++) {
    if (want.every((v, c) => Math.abs(image.rgba[i * 4 + c] - v) <= tolerance)) hits++;
  }
  return hits / count;
}

/** Takes a screenshot of the page and decodes it. */
export async function pageImage(app) {
  return decodePng(await app.screenshotPng());
}


/* ---------------------------------------------------------------------------------------------- */
/* The web view's inspector                                                                         */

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
  const scripts = new Map();
  let paused = false;
  let resumedEarly = false;
  const watch = (message) => {
    if (message.method === "Debugger.scriptParsed") scripts.set(message.params.scriptId, message.params.url);
    if (message.method === "Debugger.paused") paused = true;
    if (message.method === "Debugger.resumed" && paused) resumedEarly = true;
  };
  inspector.listeners.push(watch);
  try {
    const pause = inspector.next("Debugger.paused", 20000);
    const target = inspector.target;
    await inspector.send("Page.reload", { ignoreCache: true });
    const { callFrames } = await pause;
    const top = callFrames[0];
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

/** Signs in through the form and waits for the signed-in frame. */
export async function signInThroughForm(app, { email, password } = demo) {
  await waitForSignIn(app);
  await fillSignIn(app, email, password);
  const answer = await submitAndSettle(app);
  if (!answer.signedIn) throw new Error(`sign-in refused: ${answer.alert}`);
  return waitForSignedIn(app);
}
