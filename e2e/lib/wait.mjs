import { setTimeout as sleep } from "node:timers/promises";

/** Polls `probe` until it gives a truthy value; fails after `timeout` ms with `what`. */
export async function waitFor(probe, { timeout = 15000, interval = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : String(last)})`);
    }
    await sleep(interval);
  }
}

export { sleep };
