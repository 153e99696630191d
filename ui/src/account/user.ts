import type { User } from "./api/me";

/**
 * Short labels of the service's plan codes. These are product names, so they stay the same
 * in every language; a code missing here is shown as it comes.
 */
const planLabels: ReadonlyMap<string, string> = new Map([
  ["free", "Free"],
  ["starter", "Starter"],
  ["pro", "Pro"],
  ["business", "Business"],
]);

function firstCharacter(text: string | undefined): string {
  // By code point, so a name that starts with a character outside the BMP stays whole.
  return text ? (Array.from(text.trim())[0] ?? "") : "";
}

/** The first letters of the first and last names, in upper case; "?" without either. */
export function initials(user: Pick<User, "firstName" | "lastName">): string {
  const letters = firstCharacter(user.firstName) + firstCharacter(user.lastName);
  return letters ? letters.toUpperCase() : "?";
}

/** The first and last names joined by a space, or the e-mail when there is no name. */
export function displayName(user: Pick<User, "email" | "firstName" | "lastName">): string {
  const name = [user.firstName?.trim(), user.lastName?.trim()].filter(Boolean).join(" ");
  return name || user.email;
}

/** The label of the user's plan, or null when there is none to show. */
export function planLabel(plan: string | undefined): string | null {
  if (!plan) return null;
  return planLabels.get(plan) ?? plan;
}
