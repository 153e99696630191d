import type { Message } from "../conversations/types";
import { text as message } from "../test/messages";
import { fold, searchWords } from "./fold";
import { excerpt, matchRanges } from "./match";
import { TextIndex } from "./textIndex";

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

describe("the index of loaded texts", () => {
  const texts = [
    message({ id: "a", message: "Ne vedem la Café?", createdAt: "2026-01-01T10:00:00.000Z" }),
    message({ id: "b", message: "cafe latte", createdAt: "2026-01-02T10:00:00.000Z" }),
    message({ id: "c", message: "Café secret", isE2EEncrypted: true, createdAt: "2026-01-03T10:00:00.000Z" }),
    message({ id: "d", message: "Ştefan la cafenea", createdAt: "2026-01-01T09:00:00.000Z" }),
  ];

  it("finds the texts that hold every word, newest first, never an encrypted one", () => {
    const index = new TextIndex();
    index.update(texts);
    expect(index.search(searchWords("CAFE")).map((found) => found.id)).toEqual(["b", "a", "d"]);
    expect(index.search(searchWords("cafe șt")).map((found) => found.id)).toEqual(["d"]);
    expect(index.search([])).toEqual([]);
  });

  it("follows texts that change, go away or come twice", () => {
    const index = new TextIndex();
    index.update(texts);
    const [first, second] = texts as [Message, Message];
    index.update([{ ...first, message: "plain tea" }, second, second]);
    expect(index.size).toBe(2);
    expect(index.search(["cafe"]).map((found) => found.id)).toEqual(["b"]);
    expect(index.search(["tea"]).map((found) => found.id)).toEqual(["a"]);
  });
});
