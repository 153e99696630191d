import { messageTime } from "../conversations/display";
import type { Message } from "../conversations/types";
import { fold } from "./fold";
import { holdsAll } from "./match";

type Entry = { readonly message: Message; readonly folded: string; readonly time: string };

/**
 * The loaded texts in searchable form, newest first. Folding is the costly part, so a text is
 * folded once and kept while its words stay the same; encrypted texts are never searched (their
 * words are not on this computer).
 */
export class TextIndex {
  #entries: Entry[] = [];
  #byId = new Map<string, Entry>();

  /** Takes the texts loaded now, in any order, each id once. */
  update(messages: Iterable<Message>): void {
    const next = new Map<string, Entry>();
    for (const message of messages) {
      if (message.isE2EEncrypted || next.has(message.id)) continue;
      const known = this.#byId.get(message.id);
      if (known && known.message.message === message.message) {
        next.set(message.id, known.message === message ? known : { ...known, message, time: messageTime(message) });
      } else {
        next.set(message.id, { message, folded: fold(message.message), time: messageTime(message) });
      }
    }
    this.#byId = next;
    this.#entries = [...next.values()].sort((a, b) => (a.time < b.time ? 1 : a.time > b.time ? -1 : 0));
  }

  get size(): number {
    return this.#entries.length;
  }

  has(id: string): boolean {
    return this.#byId.has(id);
  }

  /** The texts that hold every word, newest first. */
  search(words: readonly string[]): Message[] {
    if (words.length === 0) return [];
    const found: Message[] = [];
    for (const entry of this.#entries) if (holdsAll(entry.folded, words)) found.push(entry.message);
    return found;
  }
}

/** The texts of a page that hold every word, newest first as the page has them. */
export function searchPage(messages: readonly Message[], words: readonly string[]): Message[] {
  return messages.filter((message) => !message.isE2EEncrypted && holdsAll(fold(message.message), words));
}
