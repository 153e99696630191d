import type { FromSearch, ToSearch } from "./protocol";
import { TextIndex } from "./textIndex";

/** How long a search runs before it lets newer requests in (ms). */
const SLICE_MS = 8;
/** How many ids go to the page in one message. */
const PART = 4096;

/**
 * The search's side of the conversation with the page, wherever it runs: keeps the index, and
 * answers each search unless a newer one came in meanwhile. A long search pauses every few
 * milliseconds, so that newer words or texts are read on the way and the outdated run is dropped.
 */
export function createSearcher(answer: (message: FromSearch) => void, pause: () => Promise<void>) {
  const index = new TextIndex();
  let latest = 0;

  async function search(run: number, words: readonly string[]): Promise<void> {
    const searching = index.searching(words);
    let sliceStart = performance.now();
    for (;;) {
      const step = searching.next();
      if (step.done) {
        const ids = step.value;
        for (let at = 0; at === 0 || at < ids.length; at += PART) {
          answer({ kind: "found", run, ids: ids.slice(at, at + PART), last: at + PART >= ids.length });
        }
        return;
      }
      if (performance.now() - sliceStart < SLICE_MS) continue;
      await pause();
      if (run !== latest) return;
      sliceStart = performance.now();
    }
  }

  return (message: ToSearch): void => {
    if (message.kind === "sources") {
      for (const change of message.changes) index.replace(change.source, change.texts);
    } else {
      latest = message.run;
      void search(message.run, message.words);
    }
  };
}
