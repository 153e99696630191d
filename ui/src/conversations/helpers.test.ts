// @vitest-environment node
import { i18n } from "../i18n";
import { loadedMessages, messagesPath } from "./api/messages";
import type { MessagesPage } from "./types";
import { isPhone, sendablePhones, type Phone } from "../phones/api/phones";
import { formatDateTime, formatDay, formatListTime, formatRelative, formatTime } from "./dates";
import { normalizeNumber } from "./display";

describe("normalizeNumber", () => {
  it.each([
    ["+1 (415) 555-0123", "+14155550123"],
    ["  0040 712 345 678 ", "0040712345678"],
    ["abc", ""],
    [" + ", "+"],
    ["1+2", "12"],
  ])("%j gives %j", (input, expected) => expect(normalizeNumber(input)).toBe(expected));
});

describe("messagesPath", () => {
  it.each([
    [[["page", 1], ["limit", 100]], "/messages?page=1&limit=100"],
    [[["phoneNumber", "+40712 345"], ["page", 2], ["limit", 50]], "/messages?phoneNumber=%2B40712+345&page=2&limit=50"],
    [[["phoneNumber", ""], ["page", 1], ["limit", null]], "/messages?page=1"],
    [[["limit", 50], ["page", 3]], "/messages?limit=50&page=3"],
    [[["phoneNumber", "a&b=c"]], "/messages?phoneNumber=a%26b%3Dc"],
  ] as const)("%j", (parameters, expected) => expect(messagesPath(parameters)).toBe(expected));
});

describe("formatRelative", () => {
  const now = new Date("2026-03-10T12:00:00.000Z");
  const at = (seconds: number) => new Date(now.getTime() + seconds * 1000).toISOString();
  afterEach(() => void i18n.changeLanguage("en"));

  it.each([
    [-5400, "1 hour ago"],
    [-7199, "1 hour ago"],
    [-86400, "yesterday"],
    [-3 * 86400, "3 days ago"],
    [90, "in 1 minute"],
    [-29, "this minute"],
    [-40_000_000, "last year"],
  ])("%i s gives %j", (seconds, expected) => expect(formatRelative(at(seconds), now)).toBe(expected));

  it("speaks the UI's language", async () => {
    await i18n.changeLanguage("ro");
    expect(formatRelative(at(-86400), now)).toBe("ieri");
  });
});

describe("the date formatters", () => {
  it.each([formatListTime, formatTime, formatDateTime, formatDay])(
    "%o shows a timestamp that does not read as no time",
    (format) => {
      for (const broken of ["", "yesterday", undefined as unknown as string]) expect(format(broken)).toBe("");
    },
  );
});

describe("sendablePhones", () => {
  it("keeps phones with dashboard access that take more than sealed texts, in order", () => {
    const phone = (id: string, fields: Partial<Phone>) => ({ id, dashboardAccess: true, ...fields }) as Phone;
    const phones = [
      phone("a", {}),
      phone("b", { dashboardAccess: false }),
      phone("c", { sealedOnly: true }),
      phone("d", { sealedOnly: false }),
    ];
    expect(sendablePhones(phones).map((p) => p.id)).toEqual(["a", "d"]);
  });
});

describe("records from the server", () => {
  const text = {
    id: "m1", type: "incoming", status: "received", phoneNumber: "+40712345678", message: "Hi",
    isE2EEncrypted: false, deviceId: "d1", createdAt: "2026-03-10T12:00:00.000Z",
  };
  it.each([
    ["a whole text", text, true],
    ["optional fields null", { ...text, receivedAt: null, errorMessage: null, deviceName: null }, true],
    ["no number", { ...text, phoneNumber: undefined }, false],
    ["a text that is not text", { ...text, message: { html: "<b>" } }, false],
    ["a status that is a number", { ...text, status: 3 }, false],
    ["an error that is a list", { ...text, errorMessage: ["x"] }, false],
    ["not a record", "m1", false],
    ["a list", [text], false],
  ])("a page with %s keeps it: %j", (_, record, kept) => {
    // As the server may send it: the type promises records it does not check.
    // The second text has an id of its own: the joined pages hold each id once.
    const page = { data: [record, { ...text, id: "m2" }], hasMore: false, page: 1 } as unknown as MessagesPage;
    expect(loadedMessages({ pages: [page], pageParams: [1] })).toHaveLength(kept ? 2 : 1);
  });

  const phone = {
    id: "d1", clientId: "c1", name: "Pixel", isDefault: true, isOnline: true, lastSeenAt: null,
    dashboardAccess: true, hasPublicKey: false,
  };
  it.each([
    ["a whole phone", phone, true],
    ["a name that is not text", { ...phone, name: null }, false],
    ["no id", { ...phone, id: undefined }, false],
    ["a last-seen time that is a number", { ...phone, lastSeenAt: 5 }, false],
  ])("%s is listed: %j", (_, record, listed) => expect(isPhone(record)).toBe(listed));
});
