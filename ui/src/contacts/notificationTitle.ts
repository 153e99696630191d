import { isHiddenNumber } from "../conversations/display";
import { lookupContactNames } from "../shell/contacts";

/**
 * The notification's title for a text from `from`: the contact's name with the number after
 * it, or `plain` (the number, or "Hidden number") when no contact has it or the lookup fails.
 */
export async function titleWithContactName(
  from: string,
  plain: string,
  format: (name: string, number: string) => string,
): Promise<string> {
  if (from === "" || isHiddenNumber(from)) return plain;
  try {
    const name = (await lookupContactNames([from]))[from];
    return typeof name === "string" && name !== "" ? format(name, from) : plain;
  } catch {
    return plain;
  }
}
