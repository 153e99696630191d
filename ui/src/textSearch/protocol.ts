import type { SearchableText } from "./textIndex";

/** What a source (a page of a text query) holds from now on; null when it is gone. */
export type SourceChange = { readonly source: string; readonly texts: readonly SearchableText[] | null };

/** From the page to the search thread. */
export type ToSearch =
  | { readonly kind: "sources"; readonly changes: readonly SourceChange[] }
  | { readonly kind: "search"; readonly run: number; readonly words: readonly string[] };

/**
 * From the search thread to the page: the ids found by a run, newest first, a part at a time
 * (each part is copied into the page on its own, so many results never hold the page up long);
 * `last` marks the final part.
 */
export type FromSearch = {
  readonly kind: "found";
  readonly run: number;
  readonly ids: readonly string[];
  readonly last: boolean;
};
