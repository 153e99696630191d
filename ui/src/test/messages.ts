import type { Message } from "../conversations/types";

let next = 0;

/** A text with sensible defaults; the test names what matters. */
export function text(fields: Partial<Message> = {}): Message {
  next += 1;
  return {
    id: `m${next}`,
    type: "incoming",
    status: "received",
    phoneNumber: "+40700000001",
    message: `text ${next}`,
    isE2EEncrypted: false,
    deviceId: "ph-pixel",
    createdAt: "2026-03-01T10:00:00.000Z",
    ...fields,
  };
}
