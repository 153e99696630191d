import type { Phone } from "../phones/api/phones";
import type { Message } from "../conversations/types";

/**
 * The phone that sends unless the user picks another: the candidate `preferredId` names (the
 * phone of the conversation's newest text), else the main phone, else the first.
 */
export function suggestedSender(candidates: readonly Phone[], preferredId?: string): Phone | undefined {
  return (
    (preferredId === undefined ? undefined : candidates.find((phone) => phone.id === preferredId)) ??
    candidates.find((phone) => phone.isDefault) ??
    candidates[0]
  );
}

/** The user's pick while it is still a candidate, else the suggestion. */
export function chosenSender(
  candidates: readonly Phone[],
  pickedId: string | null,
  suggested: Phone | undefined,
): Phone | undefined {
  return candidates.find((phone) => phone.id === pickedId) ?? suggested;
}

/**
 * The SIM to answer from: that of the newest incoming text among `texts` (oldest first), when
 * it came through `sender` and names a subscription.
 */
export function replySubscription(texts: readonly Message[], sender: Phone | undefined): number | undefined {
  const incoming = texts.findLast((message) => message.type === "incoming");
  if (!incoming || !sender || incoming.deviceId !== sender.id) return undefined;
  return typeof incoming.subscriptionId === "number" ? incoming.subscriptionId : undefined;
}
