// Start-up figure of the real program: the time from exec to the sign-in screen being drawn, on a
// first start with nothing stored. Run inside the desktop session:
//   e2e/desktop/session.sh node e2e/bench/signin.mjs [runs]
//
// The page is watched through the web view's inspector (no WebDriver, no debugger): as soon as
// the UI's page is committed, a mutation observer is put on it; when the sign-in form appears, the
// time after the next frame is taken as the moment it was drawn. A run where the form was already
// there when the observer arrived tells nothing and is run again.
import { App } from "../lib/app.mjs";
import { forgetToken } from "../lib/keyring.mjs";
import { Inspector, inspectorEnv } from "../lib/inspector.mjs";
import { sleep, waitFor } from "../lib/wait.mjs";

const runs = Number(process.argv[2] ?? 5);

const watch = `(() => {
  if (location.protocol !== "kestrelin:") return "early";
  if (window.__signInWatch) return "watching";
  if (document.querySelector("input[name=email]")) return "late";
  window.__signInWatch = true;
  const observer = new MutationObserver(() => {
    if (!document.querySelector("input[name=email]")) return;
    observer.disconnect();
    requestAnimationFrame(() => setTimeout(() => {
      window.__signInDrawnAt = performance.timeOrigin + performance.now();
    }));
  });
  observer.observe(document, { subtree: true, childList: true });
  return "watching";
})()`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** One start; gives the figures in ms after exec, or null when the observer came too late. */
async function once() {
  await forgetToken();
  const { port, env } = await inspectorEnv();
  const app = await App.start({ env, name: "bench-signin" });
  let inspector;
  try {
    inspector = await Inspector.attach(port, { interval: 10 });
    const state = await waitFor(
      async () => {
        const answer = await inspector.evaluate(watch);
        return answer === "early" ? null : answer;
      },
      { interval: 5, what: "the UI's page" },
    );
    if (state === "late") return null;
    const drawnAt = await waitFor(() => inspector.evaluate(`window.__signInDrawnAt`), {
      interval: 50,
      what: "the sign-in screen",
    });
    const navigationAt = await inspector.evaluate(`performance.timeOrigin`);
    const firstCallAt = await inspector.evaluate(
      `(() => { const mark = performance.getEntriesByName("kestrelin:server-info")[0];
                return mark ? performance.timeOrigin + mark.startTime : null; })()`,
    );
    return {
      drawn: drawnAt - app.startedAt,
      navigation: navigationAt - app.startedAt,
      firstCall: firstCallAt === null ? null : firstCallAt - app.startedAt,
    };
  } finally {
    inspector?.close();
    await app.stop();
    await sleep(500);
  }
}

const drawn = [];
const navigation = [];
const firstCall = [];
let late = 0;
while (drawn.length < runs) {
  const figures = await once();
  if (!figures) {
    if (++late > runs) throw new Error("the observer came too late on too many runs");
    continue;
  }
  drawn.push(figures.drawn);
  navigation.push(figures.navigation);
  if (figures.firstCall !== null) firstCall.push(figures.firstCall);
}

const list = (values) => values.map((v) => v.toFixed(0)).join(", ");
console.log(`runs: ${runs}${late ? ` (${late} more discarded: the screen was drawn before the observer arrived)` : ""}`);
console.log(`exec to sign-in screen drawn: median ${median(drawn).toFixed(0)} ms (all: ${list(drawn)})`);
if (firstCall.length) {
  console.log(`exec to the UI's first bridge call: median ${median(firstCall).toFixed(0)} ms (all: ${list(firstCall)})`);
}
console.log(`exec to the page's navigation start: median ${median(navigation).toFixed(0)} ms (all: ${list(navigation)})`);
