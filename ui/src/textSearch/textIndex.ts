import { fold } from "./fold";
import { holdsAll } from "./match";
import { SourcedMap } from "./sourcedMap";

/** A text as the search sees it: its id, its words and its time (for the order of results). */
export type SearchableText = { readonly id: string; readonly text: string; readonly time: string };

type Entry = { readonly id: string; readonly text: string; readonly folded: string; readonly time: string };

/** How many texts are looked through between two chances to stop. */
const STRETCH = 1024;

/**
 * The loaded texts in searchable form. Folding is the costly part, so a text is folded once and
 * kept while its words stay the same; the texts come and go by source (a page of a query).
 */
export class TextIndex {
  #texts = new SourcedMap<Entry>();
  /** Newest first; rebuilt at the first search after a change. */
  #order: Entry[] | null = [];

  /** What `source` holds from now on; null when it is gone. */
  replace(source: string, texts: readonly SearchableText[] | null): void {
    this.#texts.replace(
      source,
      texts,
      (text) => text.id,
      (text, known) =>
        known && known.text === text.text
          ? known.time === text.time
            ? known
            : { ...known, time: text.time }
          : { id: text.id, text: text.text, folded: fold(text.text), time: text.time },
    );
    this.#order = null;
  }

  get size(): number {
    return this.#texts.size;
  }

  sources(): IterableIterator<string> {
    return this.#texts.sourceNames();
  }

  /**
   * Looks for the texts that hold every word; yields after every stretch of texts, so that the
   * caller can pause or give up, and returns their ids, newest first.
   */
  *searching(words: readonly string[]): Generator<void, string[]> {
    const found: string[] = [];
    if (words.length === 0) return found;
    const order = this.#ordered();
    for (let at = 0; at < order.length; at += STRETCH) {
      const end = Math.min(order.length, at + STRETCH);
      for (let position = at; position < end; position += 1) {
        const entry = order[position] as Entry;
        if (holdsAll(entry.folded, words)) found.push(entry.id);
      }
      if (end < order.length) yield;
    }
    return found;
  }

  /** The ids of the texts that hold every word, newest first, in one go. */
  search(words: readonly string[]): string[] {
    const run = this.searching(words);
    for (;;) {
      const step = run.next();
      if (step.done) return step.value;
    }
  }

  #ordered(): Entry[] {
    this.#order ??= [...this.#texts.values()].sort((a, b) => (a.time < b.time ? 1 : a.time > b.time ? -1 : 0));
    return this.#order;
  }
}
