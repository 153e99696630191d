import type { Phone } from "./api/phones";

export type PhoneCondition = "phones.shared" | "phones.unlinked" | "phones.sealedOnly";

/** What limits the desktop's use of a phone, as catalog keys in the order they are shown. */
export function phoneConditions(
  phone: Pick<Phone, "isOwner" | "dashboardAccess" | "sealedOnly">,
): PhoneCondition[] {
  const conditions: PhoneCondition[] = [];
  if (phone.isOwner === false) conditions.push("phones.shared");
  if (phone.dashboardAccess !== true) conditions.push("phones.unlinked");
  if (phone.sealedOnly === true) conditions.push("phones.sealedOnly");
  return conditions;
}
