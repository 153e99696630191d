import { isHiddenNumber, messageTime } from "./display";
import { instantOf, isLater } from "./instants";
import type { Conversation, Message } from "./types";

type Building = { number: string; last: Message; hidden: boolean; lastIncomingAt?: string };

/**
 * Groups the loaded texts (newest first) by number. Each conversation's `last` is the first text
 * met for its number; the list is ordered by that text's time, latest first, and conversations
 * with equal times keep the order in which they were met.
 */
export function buildConversations(messages: readonly Message[]): Conversation[] {
  const byNumber = new Map<string, Building>();
  for (const message of messages) {
    let conversation = byNumber.get(message.phoneNumber);
    if (!conversation) {
      conversation = {
        number: message.phoneNumber,
        last: message,
        hidden: isHiddenNumber(message.phoneNumber),
      };
      byNumber.set(message.phoneNumber, conversation);
    }
    if (message.type === "incoming") {
      const time = messageTime(message);
      if (conversation.lastIncomingAt === undefined || isLater(time, conversation.lastIncomingAt)) {
        conversation.lastIncomingAt = time;
      }
    }
  }
  const keyed = [...byNumber.values()].map((conversation) => {
    const time = instantOf(messageTime(conversation.last));
    // A time that reads as none sorts last.
    return { conversation, time: Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time };
  });
  // Array.prototype.sort is stable, so equal times keep their first-met order.
  keyed.sort((a, b) => (a.time === b.time ? 0 : a.time > b.time ? -1 : 1));
  return keyed.map(({ conversation }) => conversation);
}
