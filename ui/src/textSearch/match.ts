import type { Message } from "../conversations/types";
import { fold, foldWithOrigin } from "./fold";

/** A stretch of the original text, [start, end) in code units. */
export type Range = { readonly start: number; readonly end: number };

/** Whether a folded text holds every one of the folded words. */
export function holdsAll(folded: string, words: readonly string[]): boolean {
  for (const word of words) if (!folded.includes(word)) return false;
  return true;
}

/** The texts of a page that hold every word, newest first as the page has them. */
export function searchPage(messages: readonly Message[], words: readonly string[]): Message[] {
  return messages.filter((message) => !message.isE2EEncrypted && holdsAll(fold(message.message), words));
}

/** Where the words occur in the original text, in order and without overlaps. */
export function matchRanges(text: string, words: readonly string[]): Range[] {
  const { folded, origin } = foldWithOrigin(text);
  const found: Range[] = [];
  for (const word of words) {
    for (let at = folded.indexOf(word); at >= 0; at = folded.indexOf(word, at + word.length)) {
      found.push({ start: origin[at] ?? 0, end: origin[at + word.length] ?? text.length });
    }
  }
  found.sort((a, b) => a.start - b.start || b.end - a.end);
  const merged: Range[] = [];
  for (const range of found) {
    const last = merged.at(-1);
    if (last && range.start <= last.end) merged[merged.length - 1] = { start: last.start, end: Math.max(last.end, range.end) };
    else merged.push(range);
  }
  return merged;
}

/** A piece of a shown excerpt: plain, or the marked match. */
export type Piece = { readonly text: string; readonly match: boolean };

/** Room kept before the first match, so that the match shows on a one- or two-line excerpt. */
const LEAD = 24;

/** An excerpt of the text around its first match, cut into plain and matched pieces. */
export function excerpt(text: string, words: readonly string[]): Piece[] {
  const ranges = matchRanges(text, words);
  const first = ranges[0]?.start ?? 0;
  let from = first > LEAD ? first - LEAD : 0;
  // Start at the beginning of a word, where one begins before the match.
  if (from > 0) {
    const space = text.indexOf(" ", from - 1);
    if (space >= 0 && space < first) from = space + 1;
  }
  const pieces: Piece[] = [];
  if (from > 0) pieces.push({ text: "…", match: false });
  let at = from;
  for (const range of ranges) {
    if (range.end <= at) continue;
    const start = Math.max(range.start, at);
    if (start > at) pieces.push({ text: text.slice(at, start), match: false });
    pieces.push({ text: text.slice(start, range.end), match: true });
    at = range.end;
  }
  if (at < text.length) pieces.push({ text: text.slice(at), match: false });
  return pieces;
}
