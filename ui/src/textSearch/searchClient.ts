import type { FromSearch, SourceChange, ToSearch } from "./protocol";
import { createSearcher } from "./searcher";
import type { SearchableText } from "./textIndex";

/** Where the search runs: its own thread, or the page's where no worker can be had. */
export type SearchPlace = "worker" | "page";

function startWorker(): Worker | null {
  if (typeof Worker === "undefined") return null;
  try {
    return new Worker(new URL("./search.worker.ts", import.meta.url), { type: "module", name: "text-search" });
  } catch {
    return null;
  }
}

/**
 * The page's end of the text search. The texts go to the search thread as they change (by
 * source); each search supersedes the one before: an older search's answer is never delivered
 * (its promise gives null). Should the worker fail, the search goes on in the page with the same
 * texts.
 */
export class TextSearchClient {
  #worker: Worker | null;
  #inPage: ((message: ToSearch) => void) | null = null;
  #sources = new Map<string, readonly SearchableText[]>();
  #run = 0;
  #waiting: {
    run: number;
    words: readonly string[];
    parts: (readonly string[])[];
    resolve: (ids: readonly string[] | null) => void;
  } | null = null;

  constructor() {
    this.#worker = startWorker();
    if (this.#worker) {
      this.#worker.onmessage = (event: MessageEvent<FromSearch>) => this.#found(event.data);
      this.#worker.onerror = (event) => {
        event.preventDefault();
        this.#moveToPage();
      };
    } else {
      this.#moveToPage();
    }
  }

  get place(): SearchPlace {
    return this.#worker ? "worker" : "page";
  }

  update(changes: readonly SourceChange[]): void {
    if (changes.length === 0) return;
    for (const { source, texts } of changes) {
      if (texts) this.#sources.set(source, texts);
      else this.#sources.delete(source);
    }
    this.#post({ kind: "sources", changes });
  }

  /** The ids of the texts that hold every word, newest first; null when a newer search came. */
  search(words: readonly string[]): Promise<readonly string[] | null> {
    this.#waiting?.resolve(null);
    const run = ++this.#run;
    return new Promise((resolve) => {
      this.#waiting = { run, words, parts: [], resolve };
      this.#post({ kind: "search", run, words });
    });
  }

  close(): void {
    this.#worker?.terminate();
    this.#worker = null;
    this.#waiting?.resolve(null);
    this.#waiting = null;
  }

  #post(message: ToSearch): void {
    if (this.#worker) this.#worker.postMessage(message);
    // In the page, as from a thread: later, in order, after the task that asked.
    else setTimeout(() => this.#inPage?.(message), 0);
  }

  #found(message: FromSearch): void {
    const waiting = this.#waiting;
    if (message.run !== waiting?.run) return;
    waiting.parts.push(message.ids);
    if (!message.last) return;
    waiting.resolve(waiting.parts.flat());
    this.#waiting = null;
  }

  /** From now on the search runs in the page: it is given every text, and the search under way. */
  #moveToPage(): void {
    this.#worker?.terminate();
    this.#worker = null;
    const searcher = createSearcher(
      (message) => this.#found(message),
      () => new Promise((resume) => setTimeout(resume, 0)),
    );
    this.#inPage = searcher;
    const changes = [...this.#sources].map(([source, texts]) => ({ source, texts }));
    if (changes.length > 0) this.#post({ kind: "sources", changes });
    const waiting = this.#waiting;
    if (waiting) {
      waiting.parts = [];
      this.#post({ kind: "search", run: waiting.run, words: waiting.words });
    }
  }
}
