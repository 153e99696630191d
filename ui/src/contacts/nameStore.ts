import { isHiddenNumber } from "../conversations/display";

/** Asks the native side for the names of numbers; numbers without a contact are left out. */
export type LookUp = (numbers: readonly string[]) => Promise<Record<string, string>>;

/**
 * The names of the numbers the screens show, asked for in batches and asked again, all of them,
 * when the contacts change. Holds nothing but what was looked up; `clear` forgets it all.
 */
export class NameStore {
  #names = new Map<string, string>();
  #asked = new Set<string>();
  #waiting = new Set<string>();
  #queued = false;
  #listeners = new Set<() => void>();
  /** Bumped by every refresh and clear: an answer to an older round is dropped. */
  #round = 0;
  #version = 0;
  #lookUp: LookUp;

  constructor(lookUp: LookUp) {
    this.#lookUp = lookUp;
  }

  get version(): number {
    return this.#version;
  }

  nameOf(number: string): string | undefined {
    return this.#names.get(number);
  }

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  /** Looks up the numbers not asked for yet, together with the others wanted in this turn. */
  want(numbers: readonly string[]): void {
    for (const number of numbers) {
      if (number === "" || isHiddenNumber(number) || this.#asked.has(number)) continue;
      this.#asked.add(number);
      this.#waiting.add(number);
    }
    if (this.#waiting.size === 0 || this.#queued) return;
    this.#queued = true;
    queueMicrotask(() => {
      this.#queued = false;
      const batch = [...this.#waiting];
      this.#waiting.clear();
      if (batch.length > 0) this.#ask(batch, this.#round, false);
    });
  }

  /** Asks again for every number asked for so far: the contacts changed. */
  refresh(): void {
    this.#round += 1;
    this.#waiting.clear();
    this.#ask([...this.#asked], this.#round, true);
  }

  /** Forgets every name and every number. */
  clear(): void {
    this.#round += 1;
    this.#names.clear();
    this.#asked.clear();
    this.#waiting.clear();
    this.#changed();
  }

  #ask(numbers: string[], round: number, replace: boolean): void {
    if (numbers.length === 0) return;
    this.#lookUp(numbers).then(
      (names) => {
        if (round !== this.#round) return;
        for (const number of numbers) {
          const name = names[number];
          if (typeof name === "string" && name !== "") this.#names.set(number, name);
          else if (replace) this.#names.delete(number);
        }
        this.#changed();
      },
      () => {
        // Without names the screens show numbers; these are asked again at the next change.
      },
    );
  }

  #changed(): void {
    this.#version += 1;
    for (const listener of this.#listeners) listener();
  }
}
