import { By } from "selenium-webdriver";
import { sleep } from "./wait.mjs";

// Typing as a person does, one key at a time through the real window, with the time from each
// key to the frame that shows it measured in the page.

/**
 * Types `text` into the field `selector` a key every `gapMs`, and gives, sorted, the time in ms
 * from each key press (the event's own time stamp) to the end of the first frame drawn after the
 * page has handled it (a task queued from that frame's animation callback runs once it is drawn).
 */
export async function typeMeasured(app, selector, text, { gapMs = 100 } = {}) {
  await app.script(
    `const field = document.querySelector(arguments[0]);
    window.__typed = [];
    window.__typing?.abort();
    window.__typing = new AbortController();
    field.addEventListener("keydown", (event) => {
      const pressed = event.timeStamp;
      requestAnimationFrame(() => setTimeout(() => window.__typed.push(performance.now() - pressed)));
    }, { capture: true, signal: window.__typing.signal });`,
    selector,
  );
  const field = await app.driver.findElement(By.css(selector));
  await field.click();
  for (const key of text) {
    await field.sendKeys(key);
    await sleep(gapMs);
  }
  await sleep(200);
  const latencies = await app.script("window.__typing.abort(); return window.__typed;");
  return latencies.sort((a, b) => a - b);
}

/** "N keys, input to paint median X ms, p95 Y ms, max Z ms" of typeMeasured's figures. */
export function describeTyping(sorted) {
  const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return (
    `${sorted.length} keys, input to paint median ${pick(0.5).toFixed(1)} ms, ` +
    `p95 ${pick(0.95).toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms`
  );
}
