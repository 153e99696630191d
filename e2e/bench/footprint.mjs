// What the program costs the machine, beside the same program showing a trivial page in place of
// the UI (the engine's floor: same window, web view, services and tray). Run inside the desktop
// session (scripts/bench.sh does):
//   isolated e2e/desktop/session.sh node e2e/bench/footprint.mjs
// Prints, for both: the memory of the program's processes (total PSS, and the physical pages
// counted once among them) on the sign-in screen, signed in with 1,000 conversations and a
// conversation of 1,000 texts open, and after a while hidden in the tray; wake-ups per minute of
// every thread, idle with the window focused (just signed in, and with a conversation open), shown
// behind another window, and hidden; the time from exec to the window shown and of a second
// launch's hand-over; and the size of the main script as it is shipped. KESTRELIN_BENCH_IDLE (seconds, default 60) sets each idle window.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import { brotliCompressSync, gzipSync, constants } from "node:zlib";
import { withApp } from "../lib/fixture.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { forgetToken } from "../lib/keyring.mjs";
import { binary, desktopTools } from "../lib/paths.mjs";
import { signInThroughForm, waitForSignIn } from "../lib/screens.mjs";
import { loadAllConversations, openConversation, waitForList } from "../lib/conversations.mjs";
import { loadEarlier } from "../lib/thread.mjs";
import { memory, wakeups } from "../lib/footprint.mjs";
import { sleep, waitFor } from "../lib/wait.mjs";

const idleSeconds = Number(process.env.KESTRELIN_BENCH_IDLE ?? 60);
const settleMs = 5000;
const BIG = "+40700333000";
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const listedCount = (app) =>
  app.script(`return Math.round(parseFloat(document.querySelector("[data-testid=conversation-scroll] [role=list]").style.height) / 60);`);
const loadedTexts = (app) =>
  app.script(`return Number(document.querySelector("[data-testid=conversation-texts] [data-index]:last-of-type")?.dataset.index ?? -1) + 1`);

/** Times a second launch from exec to its end (it hands over to the running copy). */
async function handOver(app) {
  const times = [];
  for (let i = 0; i < 5; i++) {
    const started = process.hrtime.bigint();
    const child = spawn(binary, [], { env: { ...process.env, ...app.home.env }, stdio: "ignore" });
    const [code] = await once(child, "exit");
    if (code !== 0) throw new Error(`the second launch ended with ${code}`);
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
    await sleep(300);
  }
  return median(times);
}

/** A window of another program that takes the focus; gives a function that closes it. */
async function focusElsewhere() {
  const child = spawn("/usr/bin/python3", [path.join(desktopTools, "other_window.py")], { stdio: ["pipe", "pipe", "inherit"] });
  let out = "";
  child.stdout.on("data", (chunk) => (out += chunk));
  await waitFor(() => out.includes("focused"), { what: "the other window's focus" });
  return async () => {
    child.stdin.end();
    await once(child, "exit");
  };
}

/** Ends the WebDriver session (its connection would wake the program up) and lets it settle. */
async function detachDriver(app) {
  app.driverProcess.kill("SIGKILL");
  app.driverProcess = null;
  await sleep(3000);
}

async function measure(kind) {
  const floor = kind === "floor";
  await forgetToken();
  return withApp(
    { name: `bench-footprint-${kind}`, connect: false, env: floor ? { KESTRELIN_TEST_TRIVIAL_PAGE: "1" } : {} },
    async (app) => {
      const result = { kind };
      const shownAt = waitFor(async () => ((await app.visibleWindows()).length > 0 ? Date.now() : null), {
        interval: 20,
        what: "the window shown",
      });
      await app.connect();
      result.shown = (await shownAt) - app.startedAt;
      if (!floor) {
        await waitForSignIn(app);
        await app.settled();
      }
      await sleep(settleMs);
      result.signIn = await memory(app.pid);
      if (!floor) {
        await signInThroughForm(app);
        await waitForList(app);
      }
      // Just signed in, nothing chosen yet: the focus is wherever the program put it. Measured
      // once the sign-in's own work is over (about 4,000 wake-ups in its first 10 s, between the
      // program and its page), and without the WebDriver session, whose connection would wake
      // the program up; a new one is attached afterwards.
      await sleep(2 * settleMs);
      await detachDriver(app);
      result.justSignedIn = await wakeups(app.pid, idleSeconds, sleep);
      await app.connect();
      if (!floor) {
        await loadAllConversations(app);
        result.conversations = await listedCount(app);
        await app.driver.manage().setTimeouts({ script: 120000 });
        await openConversation(app, BIG);
        while (await loadEarlier(app));
        // Back to the newest text, as a reader leaves it; the last row drawn there counts them.
        await app.script(`const a = document.querySelector("[data-testid=conversation-texts]"); a.scrollTop = a.scrollHeight;`);
        await sleep(500);
        result.texts = await loadedTexts(app);
      }
      await sleep(settleMs);
      result.signedIn = await memory(app.pid);
      result.handOver = await handOver(app);
      await detachDriver(app);
      result.focused = await wakeups(app.pid, idleSeconds, sleep);
      const back = await focusElsewhere();
      await sleep(2000);
      result.unfocused = await wakeups(app.pid, idleSeconds, sleep);
      await back();
      await app.requestClose();
      await waitFor(async () => (await app.visibleWindows()).length === 0, { what: "the window hidden" });
      // The page's own work on being hidden is over by then.
      await sleep(10000);
      result.hiddenWakeups = await wakeups(app.pid, idleSeconds, sleep);
      result.hidden = await memory(app.pid);
      return result;
    },
  );
}

/** The main script named by index.html of the built UI, and its size raw, brotli and gzip. */
async function mainScript() {
  const dist = path.join(path.dirname(binary), "../assets/ui-dist");
  const index = await readFile(path.join(dist, "index.html"), "utf8");
  const name = /<script[^>]*type="module"[^>]*src="\/?([^"]+\.js)"/.exec(index)?.[1];
  const bytes = await readFile(path.join(dist, name));
  const scripts = (await readdir(path.join(dist, "assets"))).filter((file) => file.endsWith(".js"));
  let all = 0;
  for (const file of scripts) {
    all += brotliCompressSync(await readFile(path.join(dist, "assets", file)), {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
    }).length;
  }
  return {
    name,
    raw: bytes.length,
    brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
    gzip: gzipSync(bytes, { level: 9 }).length,
    scripts: scripts.length,
    allBrotli: all,
  };
}

const server = await DevServer.start();
let ui;
let floor;
try {
  await server.reset();
  await server.seedConversations(999, 1);
  await server.seedThread(BIG, 1000);
  floor = await measure("floor");
  ui = await measure("ui");
} finally {
  await server.stop();
}
const script = await mainScript();

const mib = (value) => (value === null || value === undefined ? "—" : `${value.toFixed(1)}`);
const pad = (text, width) => String(text).padEnd(width);
const row = (label, a, b, unit = "") => console.log(`${pad(label, 58)} ${pad(`${a}${unit}`, 14)} ${b}${unit}`);
const parts = (m) =>
  Object.entries(m.parts)
    .sort((a, b) => b[1] - a[1])
    .map(([name, kib]) => `${name} ${(kib / 1024).toFixed(1)}`)
    .join(", ");

console.log(`idle windows of ${idleSeconds} s; ${ui.conversations} conversations listed, ${ui.texts} texts loaded in the open one`);
row("", "program", "trivial page (floor)");
for (const [label, key] of [
  ["sign-in screen", "signIn"],
  ["signed in, 1,000 conversations, 1,000 texts open", "signedIn"],
  [`hidden in the tray for ${idleSeconds + 10} s`, "hidden"],
]) {
  row(`PSS, ${label} (MiB)`, mib(ui[key].pss), mib(floor[key].pss));
  row(`  counted alone (MiB)`, mib(ui[key].alone), mib(floor[key].alone));
  console.log(`    by process: ${parts(ui[key])} | floor: ${parts(floor[key])}`);
}
for (const [label, key] of [
  ["focused, just signed in", "justSignedIn"],
  ["focused, a conversation open", "focused"],
  ["shown, another window focused", "unfocused"],
  ["hidden in the tray", "hiddenWakeups"],
]) {
  row(`wake-ups a minute, idle, ${label}`, ui[key].total, floor[key].total);
}
row("exec to window shown (ms)", ui.shown, floor.shown);
row("second launch, exec to its end (ms)", ui.handOver.toFixed(0), floor.handOver.toFixed(0));
console.log(
  `main script ${script.name}: ${(script.raw / 1024).toFixed(1)} KiB raw, ${(script.brotli / 1024).toFixed(1)} KiB brotli (as shipped), ` +
    `${(script.gzip / 1024).toFixed(1)} KiB gzip; all ${script.scripts} scripts ${(script.allBrotli / 1024).toFixed(1)} KiB brotli`,
);
for (const [label, key] of [
  ["focused, just signed in", "justSignedIn"],
  ["focused, a conversation open", "focused"],
  ["shown, another window focused", "unfocused"],
  ["hidden", "hiddenWakeups"],
]) {
  console.log(`wake-ups a minute by thread, ${label}:`);
  const names = new Set([...Object.keys(ui[key].byThread), ...Object.keys(floor[key].byThread)]);
  for (const name of [...names].sort((a, b) => (ui[key].byThread[b] ?? 0) - (ui[key].byThread[a] ?? 0))) {
    row(`  ${name}`, ui[key].byThread[name] ?? 0, floor[key].byThread[name] ?? 0);
  }
}
