// Figures of the conversation list in the real window. Run inside the desktop session:
//   isolated e2e/desktop/session.sh node e2e/bench/conversations.mjs
// Prints: the total memory (PSS) of the program's processes on the sign-in screen and signed in
// with 1,000 conversations loaded in the list; with 5,000 conversations loaded, the time of the
// last page's load to its drawn rows, of a search and its clearing over the whole list, a scroll
// through the whole list a screenful per frame, and the time from each key to its frame while a
// search is typed over the whole list.
import { withApp } from "../lib/fixture.mjs";
import { pssByProcess } from "../lib/footprint.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { forgetToken } from "../lib/keyring.mjs";
import { signInThroughForm, waitForSignIn } from "../lib/screens.mjs";
import { waitForList } from "../lib/conversations.mjs";
import { sleep } from "../lib/wait.mjs";
import { describeTyping, typeMeasured } from "../lib/typing.mjs";
import { LATE_MS, restingFrames } from "../lib/frames.mjs";

async function signIn(app) {
  try {
    await signInThroughForm(app);
  } catch (error) {
    console.error(await app.script("return document.body.innerText").catch(() => "?"));
    throw error;
  }
}

/** Total PSS in MiB of the process and all its descendants. */
async function totalPss(pid) {
  return Object.values(await pssByProcess(pid)).reduce((a, b) => a + b, 0) / 1024;
}

const conversationCount = (app) =>
  app.script(`return Math.round(parseFloat(document.querySelector("[data-testid=conversation-scroll] [role=list]").style.height) / 60);`);

/** Clicks "Show older conversations" until there is no older page; gives the last click's time in ms. */
async function loadAllPages(app) {
  let last = null;
  for (;;) {
    const took = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const button = () => document.querySelector("[data-testid=load-older]");
      const list = () => document.querySelector("[data-testid=conversation-scroll] [role=list]");
      if (!button()) return done(null);
      const height = list().style.height;
      const start = performance.now();
      button().click();
      const check = () => {
        const b = button();
        if ((!b || !b.disabled) && list().style.height !== height) {
          requestAnimationFrame(() => setTimeout(() => done(performance.now() - start)));
        } else if (performance.now() - start > 15000) {
          done(-1);
        } else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);`);
    if (took === null) return last;
    if (took < 0) {
      // A page that added no new conversation leaves the height alone; go on if a button is left.
      if (!(await app.script(`return !!document.querySelector("[data-testid=load-older]")`))) return last;
      continue;
    }
    last = took;
  }
}

// Scrolls the whole list from the top, `step` px per frame (a screenful when null).
const scrollThrough = (app, step) =>
  app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const area = document.querySelector("[data-testid=conversation-scroll]");
      const step = arguments[0] ?? area.clientHeight;
      area.scrollTop = 0;
      const frames = [];
      let empty = 0;
      let last = performance.now();
      const start = last;
      const next = () => {
        const now = performance.now();
        frames.push(now - last);
        last = now;
        if (!document.querySelector("[data-testid=conversation-scroll] [role=listitem]")) empty++;
        if (area.scrollTop + area.clientHeight >= area.scrollHeight - 1 || frames.length > 600) {
          return done({ total: now - start, frames: frames.slice(1), empty, height: area.scrollHeight, view: area.clientHeight, step });
        }
        area.scrollTop += step;
        requestAnimationFrame(next);
      };
      requestAnimationFrame(next);`, step);

const server = await DevServer.start();
try {
  await server.reset();
  await forgetToken();

  const signInPss = await withApp({ name: "bench-conv-signin" }, async (app) => {
    await waitForSignIn(app);
    await app.settled();
    await sleep(3000);
    return totalPss(app.pid);
  });

  await server.reset();
  await server.seedConversations(1000, 1);
  const listPss = await withApp({ name: "bench-conv-1000" }, async (app) => {
    await signIn(app);
    await waitForList(app);
    await loadAllPages(app);
    const count = await conversationCount(app);
    await sleep(3000);
    const pss = await totalPss(app.pid);
    await app.driver.manage().setTimeouts({ script: 120000 });
    return { count, pss, wheel: await scrollThrough(app, 120) };
  });

  await server.reset();
  await server.seedConversations(5000, 1);
  // The keyring outlives each run: the next start must not find the last sign-in.
  await forgetToken();
  const big = await withApp({ name: "bench-conv-5000" }, async (app) => {
    await signIn(app);
    await waitForList(app);
    const lastPage = await loadAllPages(app);
    const count = await conversationCount(app);
    const searchTimes = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const input = document.querySelector("input[name=conversation-search]");
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      const type = (text) => new Promise((resolve) => {
        const start = performance.now();
        setValue.call(input, text);
        input.dispatchEvent(new Event("input", { bubbles: true }));
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start)));
      });
      (async () => done([await type("5551"), await type("")]))();`);
    await app.driver.manage().setTimeouts({ script: 120000 });
    // The frame interval of the page at rest, for comparison.
    const idle = await restingFrames(app);
    const scroll = await scrollThrough(app, null);
    const wheel = await scrollThrough(app, 120);
    // A name typed into the search as a person types it, a key at a time, each filtering the list.
    const typing = await typeMeasured(app, "input[name=conversation-search]", "Maria Popescu 0745");
    return { lastPage, count, searchTimes, scroll, wheel, idle, typing };
  });

  const describe = (run) => {
    const sorted = [...run.frames].sort((a, b) => a - b);
    const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    return (
      `${sorted.length} frames in ${run.total.toFixed(0)} ms; frame interval median ${pick(0.5).toFixed(1)} ms, ` +
      `p95 ${pick(0.95).toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms, ${sorted.filter((f) => f > LATE_MS).length} over ${LATE_MS} ms; frames without rows: ${run.empty}`
    );
  };
  console.log(`PSS, sign-in screen: ${signInPss.toFixed(1)} MiB`);
  console.log(
    `PSS, signed in with ${listPss.count} conversations loaded: ${listPss.pss.toFixed(1)} MiB (+${(listPss.pss - signInPss).toFixed(1)} MiB)`,
  );
  console.log(`list of ${big.count} conversations: last page's load to its drawn rows ${big.lastPage.toFixed(0)} ms`);
  console.log(
    `search over ${big.count} conversations, to the next frame: "5551" ${big.searchTimes[0].toFixed(0)} ms, cleared ${big.searchTimes[1].toFixed(0)} ms`,
  );
  const restPick = (q) => big.idle[Math.min(big.idle.length - 1, Math.floor(q * big.idle.length))];
  console.log(`at rest: frame interval median ${restPick(0.5).toFixed(1)} ms, p95 ${restPick(0.95).toFixed(1)} ms`);
  console.log(`scroll through ${big.scroll.height} px, a screenful (${big.scroll.view} px) per frame: ${describe(big.scroll)}`);
  console.log(`scroll 120 px per frame from the top (at most 600 frames): ${describe(big.wheel)}`);
  console.log(`the same with ${listPss.count} conversations: ${describe(listPss.wheel)}`);
  console.log(`typing in the search over ${big.count} conversations: ${describeTyping(big.typing)}`);
} finally {
  await server.stop();
}
