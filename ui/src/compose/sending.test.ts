// @vitest-environment node
import { ApiError } from "../session/apiError";
import type { Phone } from "../phones/api/phones";
import type { Message } from "../conversations/types";
import { SendError } from "../live/sendError";
import { sendFailureText } from "./sendFailure";
import { buildSendRequest, SEALED_PLACEHOLDER, SealingUnavailable } from "./sendRequest";
import { chosenSender, replySubscription, suggestedSender } from "./sender";

vi.mock("../sealing/sealForPhone", () => ({
  sealForPhone: vi.fn(async (key: string, payload: { to: string; message: string }) =>
    `sealed(${key},${payload.to},${payload.message})`),
}));

function phone(id: string, extra: Partial<Phone> = {}): Phone {
  return {
    id,
    clientId: `c-${id}`,
    name: `Phone ${id}`,
    isDefault: false,
    isOnline: true,
    dashboardAccess: true,
    hasPublicKey: true,
    e2eVersion: 2,
    ...extra,
  };
}

function text(type: string, deviceId: string, subscriptionId?: number): Message {
  return {
    id: `${type}-${deviceId}-${subscriptionId}`,
    type,
    status: type === "incoming" ? "received" : "sent",
    phoneNumber: "+14155550123",
    message: "hi",
    isE2EEncrypted: false,
    deviceId,
    createdAt: "2026-12-15T10:00:00.000Z",
    ...(subscriptionId === undefined ? {} : { subscriptionId }),
  };
}

describe("sendFailureText", () => {
  it.each([
    ["an unlinked phone, whatever the message", new SendError("failed", true), { key: "compose.unlinked" }],
    ["no live connection", new SendError("not-connected"), { key: "compose.notConnected" }],
    ["a refused send", new SendError("failed"), { key: "compose.failed" }],
    ["the server's own words", new SendError("Number blocked"), { text: "Number blocked" }],
    ["a key request without an answer", new ApiError(0, "timed out", "TIMEOUT"), { key: "errors.network" }],
    ["a key request refused by the server", new ApiError(404, "Not found"), { key: "compose.failed" }],
    ["a key that does not import", new DOMException("bad key", "DataError"), { key: "compose.failed" }],
    ["a closed connection", new Error("closed"), { key: "compose.failed" }],
  ])("%s", (_name, failure, expected) => {
    expect(sendFailureText(failure)).toEqual(expected);
  });
});

describe("buildSendRequest", () => {
  const noFetch = vi.fn(async () => {
    throw new Error("not fetched");
  });

  it("sends a plain text with the keys in wire order and the SIM only when given", async () => {
    const plain = await buildSendRequest({ phone: phone("p1"), to: "+1415", text: "Hello", encrypt: false }, noFetch);
    expect(JSON.stringify(plain)).toBe('{"deviceId":"p1","phoneNumber":"+1415","message":"Hello"}');
    const withSim = await buildSendRequest(
      { phone: phone("p1"), to: "+1415", text: "Hello", encrypt: false, subscriptionId: 2 },
      noFetch,
    );
    expect(JSON.stringify(withSim)).toBe('{"deviceId":"p1","phoneNumber":"+1415","message":"Hello","subscriptionId":2}');
    expect(noFetch).not.toHaveBeenCalled();
  });

  it("seals with the key fetched afresh and sends the placeholder as the text", async () => {
    const fetchPhone = vi.fn(async (id: string) => phone(id, { publicKey: "KEY" }));
    const request = await buildSendRequest(
      { phone: phone("p1"), to: "+1415", text: "Secret", encrypt: true, subscriptionId: 1 },
      fetchPhone,
    );
    expect(fetchPhone).toHaveBeenCalledWith("p1");
    expect(Object.keys(request)).toEqual([
      "deviceId",
      "phoneNumber",
      "message",
      "isE2EEncrypted",
      "encryptedPayload",
      "subscriptionId",
    ]);
    expect(request.message).toBe(SEALED_PLACEHOLDER);
    expect(request.message).toBe("[E2E encrypted]");
    expect(request.isE2EEncrypted).toBe(true);
    expect(request.encryptedPayload).toBe("sealed(KEY,+1415,Secret)");
  });

  it.each([null, undefined, ""])("fails as a refused send when the phone has lost its key (%j)", async (publicKey) => {
    const fetchPhone = async (id: string) => phone(id, { publicKey });
    const failure = await buildSendRequest({ phone: phone("p1"), to: "+1", text: "x", encrypt: true }, fetchPhone).catch(
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(SendError);
    expect(sendFailureText(failure)).toEqual({ key: "compose.failed" });
  });

  // A text the user asked to seal never goes out readable: whether the list the user saw or the
  // phone's current record says it can no longer take sealed texts, the send is refused.
  it.each<[string, Partial<Phone>, Partial<Phone>]>([
    ["the list shows an old app", { e2eVersion: 1 }, {}],
    ["the list shows another account's phone", { isOwner: false }, {}],
    ["the phone's record has no key any more", {}, { hasPublicKey: false, publicKey: "KEY" }],
    ["the phone's record speaks an older protocol", {}, { e2eVersion: 1, publicKey: "KEY" }],
    ["the phone's record belongs to another account", {}, { isOwner: false, publicKey: "KEY" }],
  ])("refuses a sealed send when %s", async (_name, listed, current) => {
    const fetchPhone = vi.fn(async (id: string) => phone(id, { publicKey: "KEY", ...current }));
    const failure = await buildSendRequest(
      { phone: phone("p1", listed), to: "+1", text: "Secret", encrypt: true },
      fetchPhone,
    ).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(SealingUnavailable);
    expect(sendFailureText(failure)).toEqual({ key: "compose.sealLost" });
  });
});

describe("choosing the sender", () => {
  const candidates = [phone("a"), phone("b", { isDefault: true }), phone("c")];

  it("prefers the phone of the newest text, then the main phone, then the first", () => {
    expect(suggestedSender(candidates, "c")?.id).toBe("c");
    expect(suggestedSender(candidates, "gone")?.id).toBe("b");
    expect(suggestedSender(candidates)?.id).toBe("b");
    expect(suggestedSender([phone("a"), phone("c")])?.id).toBe("a");
    expect(suggestedSender([])).toBeUndefined();
  });

  it("keeps the user's pick only while it can still send", () => {
    expect(chosenSender(candidates, "a", candidates[1])?.id).toBe("a");
    expect(chosenSender(candidates, "gone", candidates[1])?.id).toBe("b");
    expect(chosenSender(candidates, null, candidates[2])?.id).toBe("c");
  });

  it("answers from the SIM of the newest incoming text when it came through the sender", () => {
    const texts = [text("incoming", "a", 1), text("incoming", "b", 2), text("outgoing", "a")];
    expect(replySubscription(texts, phone("b"))).toBe(2);
    expect(replySubscription(texts, phone("a"))).toBeUndefined();
    expect(replySubscription([text("incoming", "b")], phone("b"))).toBeUndefined();
    expect(replySubscription([text("outgoing", "b", 2)], phone("b"))).toBeUndefined();
    expect(replySubscription(texts, undefined)).toBeUndefined();
  });
});
