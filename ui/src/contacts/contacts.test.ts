// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { searchConversations } from "../conversations/search";
import type { Conversation, Message } from "../conversations/types";
import { nameMatches } from "./matchName";
import { NameStore, type LookUp } from "./nameStore";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function conversation(number: string): Conversation {
  const last = { id: number, type: "incoming", phoneNumber: number, createdAt: "2026-01-01T00:00:00.000Z" };
  return { number, last: last as Message, hidden: number.startsWith("[") };
}

describe("nameMatches", () => {
  it.each([
    ["Ștefan Ionescu", "stefan", true],
    ["Ștefan Ionescu", "IONESCU şte", true],
    ["Ana Pop", "ana   pop", true],
    ["Ana Pop", "maria", false],
    ["Ana Pop", "  ", false],
  ])("%s for %j: %s", (name, search, expected) => {
    expect(nameMatches(name, search)).toBe(expected);
  });
});

describe("searchConversations with names", () => {
  const list = [conversation("+40721000111"), conversation("+40745987654"), conversation("BANK")];
  const names: Record<string, string> = { "+40721000111": "Ana Pop", BANK: "Banca" };
  const nameOf = (number: string) => names[number];

  it("matches a typed name, and digits still match numbers", () => {
    expect(searchConversations(list, "ana", nameOf).matches.map((c) => c.number)).toEqual(["+40721000111"]);
    expect(searchConversations(list, "745", nameOf).matches.map((c) => c.number)).toEqual(["+40745987654"]);
    expect(searchConversations(list, "ban", nameOf).matches.map((c) => c.number)).toEqual(["BANK"]);
  });

  it("without names, letters filter nothing as before", () => {
    expect(searchConversations(list, "ana").matches).toHaveLength(3);
    expect(searchConversations(list, "ana", () => undefined).matches).toHaveLength(0);
  });
});

describe("NameStore", () => {
  it("asks once for the numbers of one turn, never for hidden ones, and forgets all at clear", async () => {
    const lookUp = vi.fn<LookUp>(async (numbers) =>
      Object.fromEntries(numbers.filter((n) => n === "+40721000111").map((n) => [n, "Ana Pop"])),
    );
    const store = new NameStore(lookUp);
    store.want(["+40721000111", "[hidden]", ""]);
    store.want(["+40745987654", "+40721000111"]);
    await settle();
    expect(lookUp).toHaveBeenCalledTimes(1);
    expect(lookUp).toHaveBeenCalledWith(["+40721000111", "+40745987654"]);
    expect(store.nameOf("+40721000111")).toBe("Ana Pop");
    expect(store.nameOf("+40745987654")).toBeUndefined();
    store.clear();
    expect(store.nameOf("+40721000111")).toBeUndefined();
  });

  it("a refresh replaces the names, and an answer that a refresh overtook is dropped", async () => {
    let answer: Record<string, string> = { "+40721000111": "Ana Pop" };
    const pending: Array<() => void> = [];
    const store = new NameStore(
      (numbers) =>
        new Promise((resolve) => {
          const now = { ...answer };
          pending.push(() => resolve(Object.fromEntries(numbers.filter((n) => n in now).map((n) => [n, now[n] ?? ""]))));
        }),
    );
    store.want(["+40721000111"]);
    await settle();
    answer = { "+40721000111": "Ana Maria Pop" };
    store.refresh();
    // The refresh answers first; the first lookup, answering late, must not undo it.
    pending[1]?.();
    await settle();
    pending[0]?.();
    await settle();
    expect(store.nameOf("+40721000111")).toBe("Ana Maria Pop");
    answer = {};
    store.refresh();
    expect(pending).toHaveLength(3);
    pending[2]?.();
    await settle();
    expect(store.nameOf("+40721000111")).toBeUndefined();
  });
});
