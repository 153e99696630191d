import { nameMatches } from "../contacts/matchName";
import { normalizeNumber } from "./display";
import type { Conversation } from "./types";

/** A typed text of this many digits or more may be a number to write to. */
const CANDIDATE_DIGITS = 6;

export type SearchResult = {
  /** The digits typed; empty when the search filters nothing. */
  readonly digits: string;
  readonly matches: readonly Conversation[];
  /** A typed number that no conversation has exactly, offered as "Write to …". */
  readonly candidate: string | null;
};

/**
 * Filters the conversations by the digits of the search text, and by their contact's name when
 * `nameOf` gives one.
 */
export function searchConversations(
  conversations: readonly Conversation[],
  search: string,
  nameOf?: (number: string) => string | undefined,
): SearchResult {
  const digits = search.replace(/\D/g, "");
  const byName = nameOf !== undefined && /\p{L}/u.test(search);
  if (!digits && !byName) return { digits, matches: conversations, candidate: null };
  const matches = conversations.filter(
    (c) =>
      (digits !== "" && c.number.replace(/\D/g, "").includes(digits)) ||
      (byName && nameMatches(nameOf(c.number) ?? "", search)),
  );
  const typed = digits.length >= CANDIDATE_DIGITS ? normalizeNumber(search) : null;
  const candidate = typed && !conversations.some((c) => c.number === typed) ? typed : null;
  return { digits, matches, candidate };
}
