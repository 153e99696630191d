// @vitest-environment node
import { text } from "../test/messages";
import { buildConversations } from "./buildConversations";

describe("buildConversations", () => {
  it("makes one conversation of a number met on pages 1 and 2, with its newest text as last", () => {
    const page1 = [
      text({ id: "a1", phoneNumber: "+1", createdAt: "2026-03-02T10:00:00.000Z", type: "outgoing" }),
      text({ id: "b1", phoneNumber: "+2", receivedAt: "2026-03-02T09:00:00.000Z" }),
    ];
    const page2 = [
      text({ id: "a2", phoneNumber: "+1", receivedAt: "2026-03-01T08:00:00.000Z" }),
      text({ id: "a3", phoneNumber: "+1", receivedAt: "2026-03-01T07:00:00.000Z" }),
    ];
    const conversations = buildConversations([...page1, ...page2]);
    expect(conversations.map((c) => [c.number, c.last.id, c.lastIncomingAt])).toEqual([
      ["+1", "a1", "2026-03-01T08:00:00.000Z"],
      ["+2", "b1", "2026-03-02T09:00:00.000Z"],
    ]);
  });

  it("orders by the last text's time, equal times in first-met order, incoming by receivedAt", () => {
    const same = "2026-03-01T10:00:00.000Z";
    const conversations = buildConversations([
      text({ phoneNumber: "+3", type: "outgoing", createdAt: same }),
      // Received later than it was recorded: its receivedAt decides.
      text({ phoneNumber: "+9", createdAt: "2026-02-01T00:00:00.000Z", receivedAt: "2026-03-05T00:00:00.000Z" }),
      text({ phoneNumber: "+1", type: "outgoing", createdAt: same }),
      text({ phoneNumber: "+2", type: "outgoing", createdAt: same }),
    ]);
    expect(conversations.map((c) => c.number)).toEqual(["+9", "+3", "+1", "+2"]);
    expect(conversations.map((c) => c.lastIncomingAt)).toEqual([
      "2026-03-05T00:00:00.000Z",
      undefined,
      undefined,
      undefined,
    ]);
  });

  it("marks a hidden number", () => {
    const [hidden, plain] = buildConversations([
      text({ phoneNumber: "[Hidden]", createdAt: "2026-03-02T00:00:00.000Z" }),
      text({ phoneNumber: "+40712" }),
    ]);
    expect([hidden?.hidden, plain?.hidden]).toEqual([true, false]);
  });

  it("compares times as instants, whatever form the server wrote them in", () => {
    const [first, second] = buildConversations([
      text({ phoneNumber: "+1", type: "outgoing", createdAt: "2026-03-01T10:00:00Z" }),
      text({ phoneNumber: "+2", type: "outgoing", createdAt: "2026-03-01T10:00:00.500Z" }),
      text({ phoneNumber: "+1", receivedAt: "2026-03-01T11:30:00+02:00" }),
      text({ phoneNumber: "+1", receivedAt: "2026-03-01T09:45:00+00:00" }),
    ]);
    expect([first?.number, second?.number]).toEqual(["+2", "+1"]);
    expect(second?.lastIncomingAt).toBe("2026-03-01T09:45:00+00:00");
  });
});
