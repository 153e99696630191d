// Grouping the loaded texts into conversations, over 10,000 texts (goal: under 10 ms).
//   cd ui && npx vitest bench --run bench/
import { bench, describe } from "vitest";
import { buildConversations } from "../src/conversations/buildConversations";
import type { Message } from "../src/conversations/types";

function texts(count: number, conversations: number): Message[] {
  const start = Date.parse("2026-03-01T00:00:00.000Z");
  return Array.from({ length: count }, (_, index) => {
    const time = new Date(start - index * 60_000).toISOString();
    const incoming = index % 2 === 0;
    return {
      id: `m${index}`,
      type: incoming ? "incoming" : "outgoing",
      status: incoming ? "received" : "delivered",
      phoneNumber: `+4071${String(index % conversations).padStart(7, "0")}`,
      message: `text ${index}`,
      isE2EEncrypted: false,
      deviceId: "ph-pixel",
      createdAt: time,
      ...(incoming ? { receivedAt: time } : {}),
    };
  });
}

describe("buildConversations, 10,000 texts", () => {
  const many = texts(10_000, 5_000);
  const few = texts(10_000, 50);
  bench("in 5,000 conversations", () => void buildConversations(many));
  bench("in 50 conversations", () => void buildConversations(few));
});
