// @vitest-environment node
import { QueryClient } from "@tanstack/react-query";
import type { Message, MessagesPage } from "../conversations/types";
import { text as message } from "../test/messages";
import { fold, searchWords } from "./fold";
import { excerpt, matchRanges } from "./match";
import type { FromSearch } from "./protocol";
import { createSearcher } from "./searcher";
import { TextIndex, type SearchableText } from "./textIndex";
import { LoadedTexts } from "./useLoadedTexts";

describe("folding for search", () => {
  it.each([
    ["Café", "cafe"],
    ["ȘTIRI", "stiri"],
    ["ştiri (cedilla)", "stiri (cedilla)"],
    ["Țară și ţară", "tara si tara"],
    ["Ünïcödé ÅÆ", "unicode aæ"],
    ["ﬁne ＡＢ", "fine ab"],
    ["İstanbul", "istanbul"],
    ["Ωμέγα", "ωμεγα"],
    ["Код 4471", "код 4471"],
  ])("%j folds to %j", (text, folded) => {
    expect(fold(text)).toBe(folded);
  });

  it("splits a search into folded words", () => {
    expect(searchWords("  Cafe  ȘI  ")).toEqual(["cafe", "si"]);
    expect(searchWords(" \t ")).toEqual([]);
  });
});

describe("matches in the original text", () => {
  it.each([
    // Each word marked wherever it occurs, in the original's own letters.
    ["Ne vedem la Café Ştefan, cafeaua e bună", "cafe st", ["Café", "Şt", "cafe"]],
    ["ÎNTÂLNIRE la 8", "intalnire", ["ÎNTÂLNIRE"]],
    // Overlapping words make one mark.
    ["abcdef", "abcd cde", ["abcde"]],
    ["🙂 cafe 🙂", "cafe", ["cafe"]],
  ])("in %j, %j marks %j", (text, search, marked) => {
    expect(matchRanges(text, searchWords(search)).map(({ start, end }) => text.slice(start, end))).toEqual(marked);
  });

  it("cuts a long text to the words' surroundings, with the match marked", () => {
    const text = `${"lorem ipsum dolor sit amet ".repeat(4)}the code was 4471, see you`;
    const pieces = excerpt(text, ["4471"]);
    expect(pieces[0]).toEqual({ text: "…", match: false });
    expect(pieces.filter((piece) => piece.match).map((piece) => piece.text)).toEqual(["4471"]);
    expect(pieces.map((piece) => piece.text).join("")).toMatch(/^…\S.*the code was 4471, see you$/);
  });
});

const searchable = (id: string, text: string, time: string): SearchableText => ({ id, text, time });

describe("the index of loaded texts", () => {
  const a = searchable("a", "Ne vedem la Café?", "2026-01-01T10:00:00.000Z");
  const b = searchable("b", "cafe latte", "2026-01-02T10:00:00.000Z");
  const d = searchable("d", "Ştefan la cafenea", "2026-01-01T09:00:00.000Z");

  it("finds the texts that hold every word, newest first, over every source", () => {
    const index = new TextIndex();
    index.replace("recent#0", [a, d]);
    index.replace("thread#0", [b]);
    expect(index.search(searchWords("CAFE"))).toEqual(["b", "a", "d"]);
    expect(index.search(searchWords("cafe șt"))).toEqual(["d"]);
    expect(index.search([])).toEqual([]);
  });

  it("keeps a text while any source holds it, and follows changed words", () => {
    const index = new TextIndex();
    index.replace("recent#0", [a, b]);
    index.replace("thread#0", [a]);
    // The list's page comes again: "a" changed its words, "b" was deleted.
    index.replace("recent#0", [{ ...a, text: "plain tea" }]);
    expect(index.size).toBe(1);
    expect(index.search(["tea"])).toEqual(["a"]);
    expect(index.search(["cafe"])).toEqual([]);
    index.replace("recent#0", null);
    expect(index.search(["tea"])).toEqual(["a"]);
    index.replace("thread#0", null);
    expect(index.size).toBe(0);
  });
});

describe("the search thread", () => {
  it("answers only the newest of searches that overlap, and reads texts that come meanwhile", async () => {
    const answers: FromSearch[] = [];
    // Every stretch of texts takes longer than a slice, so each search pauses between stretches.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 100));
    const handle = createSearcher((answer) => answers.push(answer), () => Promise.resolve());
    const many = Array.from({ length: 3000 }, (_, at) =>
      searchable(`t${at}`, at % 2 === 0 ? "cafea" : "ceai", `2026-01-01T10:${String(at % 60).padStart(2, "0")}:00.000Z`),
    );
    handle({ kind: "sources", changes: [{ source: "recent#0", texts: many }] });
    handle({ kind: "search", run: 1, words: ["cafea"] });
    handle({ kind: "search", run: 2, words: ["ceai"] });
    handle({ kind: "sources", changes: [{ source: "thread#0", texts: [searchable("new", "ceai verde", "2027-01-01T00:00:00.000Z")] }] });
    handle({ kind: "search", run: 3, words: ["ceai"] });
    await vi.waitFor(() => expect(answers.at(-1)?.last).toBe(true));
    await new Promise((settled) => setTimeout(settled, 0));
    expect(answers.map((answer) => answer.run)).toEqual([3]);
    expect(answers[0]?.ids).toHaveLength(1501);
    expect(answers[0]?.ids[0]).toBe("new");
    vi.restoreAllMocks();
  });
});

describe("the loaded texts of the query cache", () => {
  const page = (number: number, data: Message[], hasMore = false): MessagesPage => ({ data, hasMore, page: number });
  const cafe = message({ id: "cafe", message: "La Cafeneaua Ştefan", createdAt: "2026-01-02T10:00:00.000Z" });
  const usa = message({ id: "usa", message: "codul ușii e 4471", createdAt: "2026-01-01T10:00:00.000Z" });
  const sealed = message({ id: "sealed", message: "cafeneaua", isE2EEncrypted: true });

  it("follows pages that come, change and go, merging texts by id", async () => {
    const queryClient = new QueryClient();
    const recent = ["messages", "recent"];
    queryClient.setQueryData(recent, { pages: [page(1, [cafe, sealed], true)], pageParams: [1] });
    const loaded = new LoadedTexts(queryClient);
    expect(loaded.client.place).toBe("page");
    expect(await loaded.search(["cafeneaua", "stefan"])).toEqual(["cafe"]);

    // An older page of the list and a conversation holding the same text.
    const thread = ["messages", "thread", cafe.phoneNumber];
    queryClient.setQueryData(thread, { pages: [page(1, [cafe, usa])], pageParams: [1] });
    queryClient.setQueryData(recent, (data: { pages: MessagesPage[] }) => ({
      pages: [...data.pages, page(2, [usa])],
      pageParams: [1, 2],
    }));
    expect(await loaded.search(searchWords("usii"))).toEqual(["usa"]);
    expect(loaded.get("usa")).toBe(usa);

    // The text was deleted: gone from the list's page, still on the conversation's until it too comes again.
    queryClient.setQueryData(recent, { pages: [page(1, [cafe])], pageParams: [1] });
    expect(await loaded.search(searchWords("usii"))).toEqual(["usa"]);
    queryClient.setQueryData(thread, { pages: [page(1, [cafe])], pageParams: [1] });
    expect(await loaded.search(searchWords("usii"))).toEqual([]);
    expect(loaded.has("usa")).toBe(false);

    // Signing out empties the cache, and the search with it.
    queryClient.clear();
    expect(await loaded.search(["cafeneaua"])).toEqual([]);
    expect(loaded.has("cafe")).toBe(false);
  });

  it("hands over every text found, however many", async () => {
    const queryClient = new QueryClient();
    const many = Array.from({ length: 9000 }, (_, at) => message({ id: `n${at}`, message: `cafea ${at}` }));
    queryClient.setQueryData(["messages", "recent"], { pages: [page(1, many)], pageParams: [1] });
    const found = await new LoadedTexts(queryClient).search(["cafea"]);
    expect(new Set(found)).toEqual(new Set(many.map((text) => text.id)));
  });

  it("gives up a search that a newer one supersedes", async () => {
    const queryClient = new QueryClient();
    queryClient.setQueryData(["messages", "recent"], { pages: [page(1, [cafe, usa])], pageParams: [1] });
    const loaded = new LoadedTexts(queryClient);
    const first = loaded.search(["cafeneaua"]);
    const second = loaded.search(["4471"]);
    expect(await first).toBeNull();
    expect(await second).toEqual(["usa"]);
  });
});
