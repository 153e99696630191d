// Figures of the open conversation in the real window. Run inside the desktop session:
//   isolated e2e/desktop/session.sh node e2e/bench/thread.mjs
// Prints, for one conversation with 5,000 texts: the time to open it again once all are loaded;
// with 100, 1,000 and 5,000 loaded, the time from an incoming text (the server announcing it) to
// its bubble drawn and the longest frame while it came in; the frame times of a scroll from the end
// towards the top (at most 600 frames); the time from each key to its frame while a reply is
// typed; and, for another conversation with 10 pages loaded under a stream of 5 texts a second for
// 30 s, the worst delay from a text's announcement to its bubble.
import { withApp } from "../lib/fixture.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { signInThroughForm } from "../lib/screens.mjs";
import { openConversation, waitForList } from "../lib/conversations.mjs";
import { loadEarlier } from "../lib/thread.mjs";
import { sleep, waitFor } from "../lib/wait.mjs";
import { describeTyping, typeMeasured } from "../lib/typing.mjs";
import { LATE_MS, restingFrames } from "../lib/frames.mjs";

const BIG = "+40700222000";
const STREAMED = "+40700222001";
const ELSE = "+40700222002";

/** Records in the page when each text is first drawn (Date.now(), comparable with this process). */
const recordDrawing = (app) =>
  app.script(`
    window.__drawnAt = {};
    window.__drawing?.disconnect();
    const area = document.querySelector("[data-testid=conversation-texts]");
    window.__drawing = new MutationObserver(() => {
      for (const row of area.querySelectorAll("[data-message-id]")) {
        if (!(row.dataset.messageId in window.__drawnAt)) window.__drawnAt[row.dataset.messageId] = Date.now();
      }
    });
    window.__drawing.observe(area, { childList: true, subtree: true });`);

/** Keeps the page's frame intervals from now on (window.__frames). */
const recordFrames = (app) =>
  app.script(`
    window.__frames = [];
    let last = performance.now();
    const next = () => {
      const now = performance.now();
      window.__frames.push(now - last);
      last = now;
      if (window.__frames.length < 100000 && !window.__framesStopped) requestAnimationFrame(next);
    };
    window.__framesStopped = false;
    requestAnimationFrame(next);`);

/**
 * Stops the drawing and frame records: each costs the page work in every frame (the drawing
 * record looks through every drawn row at each change), which a measured scroll must not carry.
 */
const stopRecording = (app) => app.script("window.__drawing?.disconnect(); window.__framesStopped = true;");

const takeFrames = (app) => app.script("const f = window.__frames; window.__frames = []; return f;");
const drawnAt = (app, id) => app.script("return window.__drawnAt[arguments[0]] ?? null", id);
const loadedCount = (app) => app.script(`return Number(document.querySelector("[data-testid=conversation-texts] [data-index]:last-of-type")?.dataset.index ?? 0)`);
const toEnd = (app) => app.script(`const a = document.querySelector("[data-testid=conversation-texts]"); a.scrollTop = a.scrollHeight;`);

async function loadPages(app, pages) {
  for (let i = 0; i < pages; i++) if (!(await loadEarlier(app))) break;
  await toEnd(app);
  await sleep(500);
}

/**
 * One text arrives in the open conversation; gives, in ms, { latency } from the announcement to
 * the bubble, { drawing } from the server's answer to the conversation's first page (the one that
 * brought the text) to the bubble (the proxy's hand-over and the page's own work), and the
 * { longestFrame } meanwhile.
 */
async function oneArrival(app, number, index) {
  await toEnd(app);
  await sleep(300);
  await takeFrames(app);
  const sentAt = Date.now();
  const record = await server.injectText({ phoneNumber: number, message: `Bench text ${index}` });
  const at = await waitFor(() => drawnAt(app, record.id), { what: `the bubble of ${record.id}`, interval: 20 });
  await sleep(100);
  const frames = await takeFrames(app);
  const firstPage = `phoneNumber=${encodeURIComponent(number)}&page=1&`;
  const answered = (await server.requests())
    .filter((r) => r.path.includes(firstPage) && r.answeredAt >= sentAt && r.answeredAt <= at)
    .map((r) => r.answeredAt);
  const requests = (await server.requests()).filter((r) => r.path.includes("/messages?") && r.answeredAt >= sentAt && r.answeredAt <= at).length;
  return { latency: at - sentAt, drawing: answered.length ? at - Math.max(...answered) : NaN, requests, longestFrame: Math.max(...frames) };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const pick = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

const server = await DevServer.startFresh();
try {
  await server.seedThread(BIG, 5000);
  await server.seedThread(STREAMED, 500);
  await server.seedThread(ELSE, 3);
  await withApp({ name: "bench-thread" }, async (app) => {
    await signInThroughForm(app);
    await waitForList(app);
    await app.driver.manage().setTimeouts({ script: 300000 });
    await openConversation(app, BIG);
    await recordDrawing(app);
    await recordFrames(app);

    const arrivals = [];
    for (const [target, pages] of [[100, 1], [1000, 18], [5000, 80]]) {
      await loadPages(app, pages);
      const runs = [];
      for (let i = 0; i < 5; i++) runs.push(await oneArrival(app, BIG, `${target}-${i}`));
      const loaded = (await loadedCount(app)) + 1;
      arrivals.push({ target, loaded, runs });
      console.log(
        `incoming text to its bubble with ${loaded} texts loaded (aim ${target}): median ${median(runs.map((r) => r.latency)).toFixed(0)} ms ` +
          `(the 150 ms coalescing and the page-1 fetch included); from the server's answer to the bubble median ${median(runs.map((r) => r.drawing)).toFixed(0)} ms, ` +
          `max ${Math.max(...runs.map((r) => r.drawing)).toFixed(0)} ms; text requests meanwhile ${runs.map((r) => r.requests).join("/")}; ` +
          `longest frame meanwhile median ${median(runs.map((r) => r.longestFrame)).toFixed(1)} ms, ` +
          `worst ${Math.max(...runs.map((r) => r.longestFrame)).toFixed(1)} ms`,
      );
    }

    // Open it again with everything in the cache: from the click to the texts drawn.
    await openConversation(app, ELSE);
    const openTimes = [];
    for (let i = 0; i < 3; i++) {
      await openConversation(app, ELSE);
      const took = await app.driver.executeAsyncScript(`
        const [number, done] = arguments;
        const row = [...document.querySelectorAll("button[data-number]")].find((b) => b.dataset.number === number);
        row.scrollIntoView({ block: "nearest" });
        const start = performance.now();
        row.click();
        const check = () => {
          const view = document.querySelector("[data-testid=conversation-view]");
          if (view?.dataset.number === number && view.querySelector("[data-message-id]")) {
            requestAnimationFrame(() => setTimeout(() => done(performance.now() - start)));
          } else requestAnimationFrame(check);
        };
        check();`, BIG);
      openTimes.push(took);
    }
    console.log(`opening the conversation again with ${arrivals.at(-1).loaded} texts loaded: ${openTimes.map((t) => t.toFixed(0)).join(", ")} ms`);
    await stopRecording(app);

    // A scroll from the end towards the top, half a screenful a frame, for at most 600 frames (on a
    // loaded machine a frame can take far longer than its 16 ms).
    const scroll = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const area = document.querySelector("[data-testid=conversation-texts]");
      area.scrollTop = area.scrollHeight;
      const step = Math.max(120, Math.floor(area.clientHeight / 2));
      const frames = [];
      let empty = 0;
      let last = performance.now();
      const next = () => {
        const now = performance.now();
        frames.push(now - last);
        last = now;
        if (!area.querySelector("[data-message-id]")) empty++;
        if (area.scrollTop <= 0 || frames.length > 600) {
          return done({ frames: frames.slice(1), empty, height: area.scrollHeight, step, travelled: area.scrollHeight - area.clientHeight - area.scrollTop });
        }
        area.scrollTop -= step;
        requestAnimationFrame(next);
      };
      requestAnimationFrame(next);`);
    const sorted = [...scroll.frames].sort((a, b) => a - b);
    const rest = await restingFrames(app);
    console.log(
      `scroll over ${scroll.travelled} of ${scroll.height} px, ${scroll.step} px a frame: ${sorted.length} frames, interval median ${pick(sorted, 0.5).toFixed(1)} ms, ` +
        `p95 ${pick(sorted, 0.95).toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms, ${sorted.filter((f) => f > LATE_MS).length} over ${LATE_MS} ms; frames without texts: ${scroll.empty}` +
        ` (at rest: median ${pick(rest, 0.5).toFixed(1)} ms, p95 ${pick(rest, 0.95).toFixed(1)} ms)`,
    );

    // A reply typed as a person types it, a key at a time, with every text loaded.
    await toEnd(app);
    const typing = await typeMeasured(app, "[data-testid=composer-text]", "Ne vedem mâine la 7, aduc eu prăjitura.");
    console.log(`typing in the reply box with ${arrivals.at(-1).loaded} texts loaded: ${describeTyping(typing)}`);

    // The stream: 10 pages loaded, 5 texts a second for 30 s.
    await openConversation(app, STREAMED);
    await loadPages(app, 9);
    const streamLoaded = (await loadedCount(app)) + 1;
    await recordDrawing(app);
    const sent = [];
    const streamStart = Date.now();
    for (let i = 0; Date.now() - streamStart < 30000; i++) {
      const at = Date.now();
      const record = await server.injectText({ phoneNumber: STREAMED, message: `Streamed ${i}` });
      sent.push({ id: record.id, at });
      await sleep(Math.max(0, streamStart + (i + 1) * 200 - Date.now()));
    }
    await waitFor(() => drawnAt(app, sent.at(-1).id), { what: "the last streamed text", timeout: 30000 });
    const delays = [];
    for (const { id, at } of sent) {
      const drawn = await drawnAt(app, id);
      delays.push(drawn === null ? Infinity : drawn - at);
    }

    const delaySorted = [...delays].sort((a, b) => a - b);
    console.log(
      `stream of ${sent.length} texts, 5 a second, ${streamLoaded} texts loaded: delay to the bubble median ${pick(delaySorted, 0.5).toFixed(0)} ms, ` +
        `p95 ${pick(delaySorted, 0.95).toFixed(0)} ms, worst ${delaySorted.at(-1).toFixed(0)} ms`,
    );
  });
} finally {
  await server.stop();
}
