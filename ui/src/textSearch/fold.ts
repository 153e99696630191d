// Folding for search: letter case and accents as a person ignores them when looking for a word.
// Lower case first (some capitals lower to a letter with a combining mark), then the platform's
// compatibility decomposition, which splits every accented letter into its base letter and its
// marks (and ligatures and full-width forms into plain letters); the marks are then dropped. So
// "Café" folds to "cafe", and "ș" (comma below) and "ş" (cedilla) both fold to "s".

const MARKS = /\p{M}/gu;
const PLAIN = /^[\x20-\x7e]*$/;

/** The searchable form of a text. */
export function fold(text: string): string {
  // Printable ASCII has nothing to decompose: lower case is all (most texts, at a fraction of the cost).
  if (PLAIN.test(text)) return text.toLowerCase();
  return text.toLowerCase().normalize("NFKD").replace(MARKS, "");
}

/** A folded text and, for each of its code units, where it came from in the original. */
export type FoldedText = { readonly folded: string; readonly origin: readonly number[] };

/** Folds a text character by character, keeping the way back to the original positions. */
export function foldWithOrigin(text: string): FoldedText {
  let folded = "";
  const origin: number[] = [];
  let index = 0;
  for (const character of text) {
    const part = fold(character);
    folded += part;
    for (let unit = 0; unit < part.length; unit += 1) origin.push(index);
    index += character.length;
  }
  origin.push(index);
  return { folded, origin };
}

/** The words of a search, folded; empty when there is nothing to look for. */
export function searchWords(search: string): string[] {
  return fold(search).split(/\s+/u).filter((word) => word !== "");
}
