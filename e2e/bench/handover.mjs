// The second launch: how long a copy started while one runs takes to hand its launch over and
// end (exec to exit; the running copy has acted on the launch before the copy ends), and how
// many threads it starts on the way, and whether it opens the display. Run inside the desktop
// session:
//   e2e/desktop/session.sh node e2e/bench/handover.mjs [runs]
import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { withApp } from "../lib/fixture.mjs";
import { binary } from "../lib/paths.mjs";

const runs = Number(process.argv[2] ?? 20);

function run(command, args, env) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(command, args, { env, stdio: "ignore" });
    child.on("error", reject);
    child.on("exit", (code, signal) => resolve({ code, signal, ms: Number(process.hrtime.bigint() - started) / 1e6 }));
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

await withApp({ name: "bench-handover", args: ["--hidden"] }, async (app) => {
  const env = { ...process.env, ...app.home.env };
  const times = [];
  for (let i = 0; i < runs; i++) {
    const { code, signal, ms } = await run(binary, ["--hidden"], env);
    if (code !== 0) throw new Error(`the second copy ended with ${signal ?? code}`);
    times.push(ms);
  }
  // Once more under strace: every thread the copy starts is a clone, the toolkit would connect
  // to the display's socket, and the times of the calls split the run into loading the program
  // (exec to the first connection to the session bus) and the hand-over itself.
  const folder = await mkdtemp(path.join(tmpdir(), "kestrelin-handover-"));
  try {
    const trace = path.join(folder, "trace");
    const traced = await run("strace", ["-f", "-qq", "-ttt", "-o", trace, binary, "--hidden"], env);
    if (traced.code !== 0) throw new Error(`the traced second copy ended with ${traced.signal ?? traced.code}`);
    const lines = (await readFile(trace, "utf8")).split("\n").filter(Boolean);
    const at = (line) => Number(line.split(/\s+/)[1]) * 1000;
    const threads = lines.filter((line) => /\bclone3?\(/.test(line) && !/= -1/.test(line)).length;
    const display = lines.some((line) => /connect\(.*(X11-unix|wayland)/.test(line));
    const bus = lines.find((line) => /connect\(.*dbus/.test(line));
    const start = at(lines[0]);
    const end = at(lines.at(-1));
    const sorted = [...times].sort((a, b) => a - b);
    console.log(`runs: ${runs}`);
    console.log(
      `second launch, exec to exit after the hand-over: median ${median(times).toFixed(1)} ms, ` +
        `fastest ${sorted[0].toFixed(1)} ms, slowest ${sorted.at(-1).toFixed(1)} ms`,
    );
    console.log(`threads of the second copy: ${1 + threads} (the main thread and ${threads} started)`);
    console.log(`second copy connects to the display: ${display ? "yes" : "no"}`);
    if (bus) {
      console.log(
        `under strace (slower than without): exec to the session bus ${(at(bus) - start).toFixed(1)} ms ` +
          `(loading the program and its libraries), session bus to exit ${(end - at(bus)).toFixed(1)} ms (the hand-over)`,
      );
    }
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
});
