/**
 * Values gathered from several sources (the pages of the text queries), each value once by its
 * id however many sources hold it. Replacing one source touches only its own values, so a page
 * that comes again costs that page, not everything loaded; a value goes when no source holds it.
 */
export class SourcedMap<T> {
  #sources = new Map<string, readonly string[]>();
  #values = new Map<string, { value: T; holders: number }>();

  /**
   * What `source` holds from now on (null: nothing, the source is gone). `make` turns an item
   * into the value kept, given the value already kept under its id, which it may hand back as is.
   */
  replace<I>(
    source: string,
    items: readonly I[] | null,
    idOf: (item: I) => string,
    make: (item: I, known: T | undefined) => T,
  ): void {
    const ids: string[] = [];
    // The new holdings count before the old ones are let go, so a value both hold is kept.
    for (const item of items ?? []) {
      const id = idOf(item);
      const known = this.#values.get(id);
      if (known) {
        known.value = make(item, known.value);
        known.holders += 1;
      } else {
        this.#values.set(id, { value: make(item, undefined), holders: 1 });
      }
      ids.push(id);
    }
    for (const id of this.#sources.get(source) ?? []) {
      const known = this.#values.get(id);
      if (known && --known.holders === 0) this.#values.delete(id);
    }
    if (items === null) this.#sources.delete(source);
    else this.#sources.set(source, ids);
  }

  get(id: string): T | undefined {
    return this.#values.get(id)?.value;
  }

  has(id: string): boolean {
    return this.#values.has(id);
  }

  get size(): number {
    return this.#values.size;
  }

  /** The sources known now. */
  sourceNames(): IterableIterator<string> {
    return this.#sources.keys();
  }

  *values(): IterableIterator<T> {
    for (const { value } of this.#values.values()) yield value;
  }
}
