// Start-up figures of the real program: the time from exec to the UI's first bridge call and to
// the window shown on the display, and the memory of the program's processes once the UI has
// settled. Run inside the desktop session (KESTRELIN_E2E_DISPLAY=wayland for the Wayland one):
//   e2e/desktop/session.sh node e2e/bench/startup.mjs [runs]
import { withApp } from "../lib/fixture.mjs";
import { pssByProcess } from "../lib/footprint.mjs";
import { sleep, waitFor } from "../lib/wait.mjs";

const runs = Number(process.argv[2] ?? 5);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const firstCall = [];
const windowShown = [];
const totals = [];
let breakdown = {};
for (let i = 0; i < runs; i++) {
  await withApp({ name: "bench", connect: false }, async (app) => {
    // The display's own word (the X server's mapped windows, the compositor's scene graph),
    // looked at every 20 ms from the start.
    const shownAt = waitFor(async () => ((await app.visibleWindows()).length > 0 ? Date.now() : null), {
      interval: 20,
      what: "the window shown",
    });
    await app.connect();
    windowShown.push((await shownAt) - app.startedAt);
    const calledAt = await waitFor(
      () =>
        app.script(
          `const mark = performance.getEntriesByName("kestrelin:server-info")[0];
           return mark ? performance.timeOrigin + mark.startTime : null;`,
        ),
      { what: "the first bridge call" },
    );
    firstCall.push(calledAt - app.startedAt);
    await sleep(3000);
    const parts = await pssByProcess(app.pid);
    totals.push(Object.values(parts).reduce((a, b) => a + b, 0));
    breakdown = parts;
  });
}

console.log(`runs: ${runs}`);
console.log(`exec to first bridge call: median ${median(firstCall).toFixed(0)} ms (all: ${firstCall.map((v) => v.toFixed(0)).join(", ")})`);
console.log(`exec to window shown: median ${median(windowShown).toFixed(0)} ms (all: ${windowShown.map((v) => v.toFixed(0)).join(", ")})`);
console.log(`total PSS of the program's processes: median ${(median(totals) / 1024).toFixed(1)} MiB`);
console.log(
  `last run by process: ${Object.entries(breakdown)
    .map(([name, kib]) => `${name} ${(kib / 1024).toFixed(1)} MiB`)
    .join(", ")}`,
);
