/** A name or a search in the form they are compared in: lower case, without accents. */
export function foldName(text: string): string {
  return text.normalize("NFKD").replace(/\p{M}/gu, "").toLocaleLowerCase();
}

/** Whether every word of the search is found in the name, ignoring case and accents. */
export function nameMatches(name: string, search: string): boolean {
  const words = foldName(search).split(/\s+/).filter(Boolean);
  if (words.length === 0) return false;
  const folded = foldName(name);
  return words.every((word) => folded.includes(word));
}
