import { spawn, execFile } from "node:child_process";
import { EventEmitter, once } from "node:events";
import { after, afterEach } from "node:test";
import { readFileSync } from "node:fs";
import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { Builder, By, until } from "selenium-webdriver";
import { artifacts, binary, desktopTools } from "./paths.mjs";
import { freePort } from "./ports.mjs";
import { makeHome } from "./home.mjs";
import { settledPage } from "./page.mjs";
import { sleep, waitFor } from "./wait.mjs";
import { onWayland, pressCloseButton, shownToplevels } from "./wayland.mjs";

const run = promisify(execFile);

/**
 * The ids `xdotool search` prints. It exits with status 1 both when nothing matches and when a
 * window went away while it walked the tree (the X error ends it; Debian's xdotool predates the
 * fix): the second is no answer, so the search is made again rather than taken as "none".
 */
async function searchWindows(args) {
  for (let attempt = 1; ; attempt++) {
    try {
      const { stdout } = await run("xdotool", ["search", ...args]);
      return stdout.split("\n").filter(Boolean);
    } catch (error) {
      const xError = /X Error|BadWindow/.test(error.stderr ?? "");
      if (error.code === 1 && !xError) return [];
      if (!xError || attempt === 20) throw error;
    }
  }
}

/**
 * Every run of the program this test file started, so that a sanitizer's report in any of them
 * (a second copy that handed over and ended, a report at exit from the leak checker) fails the
 * test that was running, with the report printed, however the test treated that copy's output.
 */
const started = new Set();
const sanitizerReport = /==\d+==ERROR: \w+Sanitizer|ERROR: \w+Sanitizer|runtime error:/;

/** The sanitizer reports in the programs' output that no test has failed for yet. */
async function takeSanitizerReports() {
  const reports = [];
  for (const app of started) {
    // An ended program's output is read to its end before it is checked.
    if (app.child.exitCode !== null || app.child.signalCode !== null) {
      await Promise.race([app.closed, sleep(2000)]);
    }
    const fresh = app.stderr.slice(app.checkedUpTo);
    const at = fresh.search(sanitizerReport);
    if (at >= 0) {
      // The report from a few lines before its first line, as much as is there.
      const from = Math.max(0, fresh.lastIndexOf("\n", Math.max(0, at - 200)));
      reports.push(`the program (${app.name}, pid ${app.pid}, ended with ${app.endedWith()}) reported:\n${fresh.slice(from, from + 30000)}`);
      app.checkedUpTo = app.stderr.length;
    }
    if (app.child.exitCode !== null || app.child.signalCode !== null) started.delete(app);
  }
  return reports;
}

async function failOnSanitizerReports() {
  const reports = await takeSanitizerReports();
  if (reports.length > 0) {
    for (const report of reports) console.error(report);
    throw new Error(`a sanitizer reported a fault in the program:\n${reports.join("\n")}`);
  }
}
afterEach(failOnSanitizerReports);
after(failOnSanitizerReports);

/**
 * How long a WebDriver session request may take before it counts as hung. A sanitized copy that
 * has only just started, on a machine busy with two other lanes, can take longer than 5 s to
 * answer its first one; a request given up while the program is still creating the session can
 * leave every later one hanging as well.
 */
const SESSION_HANG_MS = 15000;

/**
 * One run of the real program, with its own home and XDG folders and its own inspector port,
 * so a WebDriver session can attach to its main window.
 */
export class App {
  static async start({ args = [], env = {}, home, name = "app", executable = binary } = {}) {
    const place = home ?? (await makeHome(name));
    const inspectorPort = await freePort();
    const childEnv = {
      ...process.env,
      ...place.env,
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
      ...env,
    };
    for (const [key, value] of Object.entries(childEnv)) if (value === undefined) delete childEnv[key];
    const startedAt = Date.now();
    const child = spawn(executable, args, { env: childEnv, stdio: ["ignore", "pipe", "pipe"] });
    return new App(child, place, inspectorPort, startedAt, name);
  }

  /**
   * A run of the program that it started itself (a restart after an update), found by its process
   * id. It inherited the environment of the run before it, and with it that run's inspector port.
   */
  static adopt(pid, before) {
    // Its output goes on into the pipes of the run it replaced, where it is checked.
    return new App(new AdoptedProcess(pid), before.home, before.inspectorPort, Date.now(), `${before.name}, restarted`);
  }

  constructor(child, home, inspectorPort, startedAt, name = "app") {
    this.child = child;
    this.name = name;
    this.checkedUpTo = 0;
    this.home = home;
    this.inspectorPort = inspectorPort;
    this.startedAt = startedAt;
    this.stdout = "";
    this.stderr = "";
    child.stdout.on("data", (chunk) => (this.stdout += chunk));
    child.stderr.on("data", (chunk) => (this.stderr += chunk));
    this.exited = once(child, "exit").then(([code, signal]) => ({ code, signal }));
    this.closed = child instanceof AdoptedProcess ? this.exited : once(child, "close");
    started.add(this);
    this.driverProcess = null;
    this.driver = null;
  }

  get pid() {
    return this.child.pid;
  }

  /** The exit status or the signal that ended the program, for messages. */
  endedWith() {
    return this.child.signalCode ?? this.child.exitCode ?? "nothing yet (running)";
  }

  /** Output lines, for exact-line checks. */
  stdoutLines() {
    return this.stdout.split("\n").filter(Boolean);
  }
  stderrLines() {
    return this.stderr.split("\n").filter(Boolean);
  }

  /** Attaches WebKitWebDriver to the program's window and waits for the UI's page. */
  async connect({ timeout = 30000 } = {}) {
    this.driver = await waitFor(
      async () => {
        if (!this.driverProcess) await this.#startDriver();
        const attempt = new Builder()
          .usingServer(`http://127.0.0.1:${this.driverPort}`)
          .withCapabilities({ browserName: "Kestrelin" })
          .build();
        attempt.catch(() => {});
        const hung = sleep(SESSION_HANG_MS).then(() => "hung");
        const outcome = await Promise.race([attempt, hung]);
        if (outcome !== "hung") return outcome;
        // Once a session request hangs, later requests through the same driver hang as well
        // (each of six attempts in 30 s did so once): the next attempt gets a fresh driver.
        this.driverProcess.kill("SIGKILL");
        this.driverProcess = null;
        throw new Error("session creation hung");
      },
      { timeout, interval: 250, what: "a WebDriver session" },
    );
    await this.driver.manage().setTimeouts({ script: 20000 });
    await waitFor(
      () => this.driver.executeScript("return document.readyState === 'complete' && !!window.__KESTRELIN__"),
      { what: "the UI's page" },
    );
    return this.driver;
  }

  async #startDriver() {
    this.driverPort = await freePort();
    this.driverProcess = spawn(
      "WebKitWebDriver",
      [`--target=127.0.0.1:${this.inspectorPort}`, `--port=${this.driverPort}`],
      { stdio: "ignore" },
    );
  }

  /** Calls a native command from the page; gives {ok, value} or {ok: false, error}. */
  async invoke(name, args) {
    return this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__KESTRELIN__.invoke(arguments[0], arguments[1]).then(
         (value) => done({ ok: true, value: value === undefined ? "<undefined>" : value }),
         (error) => done({ ok: false, error: error instanceof Error ? "Error: " + error.message : error }));`,
      name,
      args,
    );
  }

  /** The same, with the answer or the error as the page's JSON text, so key order shows. */
  async invokeText(name, args) {
    return this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__KESTRELIN__.invoke(arguments[0], arguments[1]).then(
         (value) => done("ok " + JSON.stringify(value)),
         (error) => done("error " + JSON.stringify(error)));`,
      name,
      args,
    );
  }

  /** Runs a script in the page and gives its result. */
  script(source, ...args) {
    return this.driver.executeScript(source, ...args);
  }

  /**
   * Waits until the page's own start-up is over: it has drawn a screen other than the loading
   * text (sign-in, the signed-in frame, or the unreachable screen when a stored session meets no
   * server) and the work React runs after drawing (effects that call native commands, such as
   * the close-to-tray flag) has run. Tests that set native state themselves call this first, so
   * the page cannot overwrite it afterwards.
   */
  async settled(timeout = 15000) {
    await waitFor(
      () => this.script(`return ${settledPage};`),
      { timeout, what: "the page's first settled screen" },
    );
    await this.driver.executeAsyncScript("setTimeout(arguments[arguments.length - 1], 100);");
  }

  async waitForText(text, timeout = 15000) {
    return waitFor(
      async () => (await this.driver.findElement(By.css("body")).getText()).includes(text),
      { timeout, what: `the text "${text}"` },
    );
  }

  /** The X windows of this process that are mapped (shown); on Wayland, its shown toplevels. */
  async visibleWindows() {
    if (onWayland) return (await shownToplevels(this.pid)).map((view) => view.surface);
    return searchWindows(["--onlyvisible", "--pid", String(this.pid)]);
  }

  /** Waits until the process shows a window. */
  async waitShown(what = "a shown window") {
    return waitFor(async () => (await this.visibleWindows()).length > 0, { what });
  }

  /** Waits until the process shows no window; a time-out names the windows still shown. */
  async waitHidden(what = "a hidden window") {
    return waitFor(
      async () => {
        const shown = await this.visibleWindows();
        if (shown.length === 0) return true;
        const names = [];
        for (const id of shown) {
          const name = onWayland ? "" : await run("xdotool", ["getwindowname", id]).then(
            ({ stdout }) => stdout.trim(),
            () => "?",
          );
          names.push(`${id} "${name}"`);
        }
        throw new Error(`still shown: ${names.join(", ")}`);
      },
      { what },
    );
  }

  /**
   * The X windows of this process titled exactly "Kestrelin", shown or not. On Wayland a hidden
   * window is nowhere on the compositor: only the shown ones are listed.
   */
  async allWindows() {
    if (onWayland) return this.visibleWindows();
    const ids = await searchWindows(["--pid", String(this.pid)]);
    const titled = [];
    for (const id of ids) {
      try {
        const { stdout } = await run("xdotool", ["getwindowname", id]);
        if (stdout.trim() === "Kestrelin") titled.push(id);
      } catch {
        // The window went away meanwhile.
      }
    }
    return titled;
  }

  /** Sends the window manager's close request to the main window (on Wayland, its close button). */
  async requestClose() {
    if (onWayland) return pressCloseButton(this.pid);
    // The shown one: the process has another window by that title that is never shown (made
    // before the main window), and a close request sent there is ignored.
    const window = await waitFor(
      async () => {
        const visible = new Set(await this.visibleWindows());
        return (await this.allWindows()).find((id) => visible.has(id));
      },
      { what: "a shown main window to close" },
    );
    await run("/usr/bin/python3", [path.join(desktopTools, "close_window.py"), window]);
  }

  /**
   * A WebDriver screenshot of the page, as PNG bytes. The web view answers a screenshot after its
   * next drawing, and a still page (no caret, no animation) does not draw again by itself, so while
   * the picture is awaited the page is nudged with a change that must be drawn but shows nothing:
   * a transparent gradient over the root element, toggled on and off.
   */
  async screenshotPng() {
    let done = false;
    const picture = this.driver.takeScreenshot().finally(() => (done = true));
    picture.catch(() => {});
    const nudge = `const root = document.getElementById("root");
      if (root) root.style.backgroundImage = arguments[0] ? "linear-gradient(transparent, transparent)" : "";`;
    for (let round = 0; !done && round < 100; round++) {
      await sleep(150);
      if (!done) await this.script(nudge, round % 2 === 0);
    }
    const png = Buffer.from(await picture, "base64");
    await this.script(nudge, false);
    return png;
  }

  /** Saves a screenshot of the page as an artefact; gives its path. */
  async screenshot(name) {
    await mkdir(artifacts, { recursive: true });
    const file = path.join(artifacts, `${name}.png`);
    await writeFile(file, await this.screenshotPng());
    return file;
  }

  /** Waits for the program to end by itself; gives its exit status. */
  async waitExit(timeout = 15000) {
    let timer;
    const late = new Promise((resolve) => (timer = setTimeout(resolve, timeout))).then(async () => {
      if (this.child.exitCode !== null || this.child.signalCode !== null) return this.exited;
      throw new Error(`the program did not exit within ${timeout} ms\n${await this.describe()}`);
    });
    // The timer goes with the wait: a pending one would keep the test file running to its end.
    return Promise.race([this.exited, late]).finally(() => clearTimeout(timer));
  }

  /** What a still-running program is doing, for the message of a failed wait. */
  async describe() {
    const lines = [
      `ended with: ${this.endedWith()}`,
      `main windows: ${(await this.allWindows()).join(", ") || "none"}`,
    ];
    try {
      const tasks = await readdir(`/proc/${this.pid}/task`);
      for (const task of tasks) {
        const read = (name) => readFile(`/proc/${this.pid}/task/${task}/${name}`, "utf8").catch(() => "?");
        lines.push(`thread ${task} ${(await read("comm")).trim()}: waiting in ${(await read("wchan")).trim() || "-"}`);
      }
    } catch {
      lines.push("no thread list");
    }
    lines.push(`standard error (end): ${this.stderr.slice(-2000)}`);
    return lines.join("\n");
  }

  /** Ends the driver and the program, whatever state they are in. */
  async stop() {
    this.driverProcess?.kill("SIGKILL");
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill("SIGTERM");
      await Promise.race([this.exited, sleep(5000)]);
      if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill("SIGKILL");
    }
    await this.exited;
  }
}

/**
 * The parts of a child process App uses, for a process that is not this one's child: its end is
 * seen by polling, and its status is not known (it counts as a plain exit).
 */
class AdoptedProcess extends EventEmitter {
  constructor(pid) {
    super();
    this.pid = pid;
    this.exitCode = null;
    this.signalCode = null;
    this.stdout = new EventEmitter();
    this.stderr = new EventEmitter();
    // Gone, or ended and not yet reaped by whoever adopted it (a zombie still takes signals).
    const ended = () => {
      try {
        process.kill(pid, 0);
      } catch {
        return true;
      }
      try {
        const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
        return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) === "Z";
      } catch {
        return true;
      }
    };
    const timer = setInterval(() => {
      if (ended()) {
        clearInterval(timer);
        this.exitCode = 0;
        this.emit("exit", 0, null);
      }
    }, 100);
  }

  kill(signal) {
    try {
      process.kill(this.pid, signal);
    } catch {
      // Already gone.
    }
  }
}

export { By, until };
