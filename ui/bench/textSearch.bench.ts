// Searching the words of the loaded texts, over 10,000 and 50,000 texts. The folding and the
// search run on the search's own thread (a worker); what the page's own thread pays is taking the
// changed pages in and handing them over (a copy, as postMessage makes one), measured apart.
//   cd ui && npx vitest bench --run bench/textSearch.bench.ts
import { bench, describe } from "vitest";
import { messageTime } from "../src/conversations/display";
import type { Message } from "../src/conversations/types";
import { searchWords } from "../src/textSearch/fold";
import type { SourceChange } from "../src/textSearch/protocol";
import { TextIndex } from "../src/textSearch/textIndex";

const words = ["Ne vedem la", "cafeneaua", "Ştefan", "mâine", "codul", "ușii", "e", "4471", "OK", "mulțumesc"];
const PAGE = 100;

function texts(count: number): Message[] {
  const start = Date.parse("2026-03-01T00:00:00.000Z");
  return Array.from({ length: count }, (_, index) => {
    const time = new Date(start - index * 60_000).toISOString();
    const text = Array.from({ length: 8 }, (_, at) => words[(index * 7 + at * 3) % words.length]).join(" ");
    return {
      id: `m${index}`,
      type: index % 2 === 0 ? "incoming" : "outgoing",
      status: "delivered",
      phoneNumber: `+4071${String(index % 500).padStart(7, "0")}`,
      message: `${text} ${index}`,
      isE2EEncrypted: false,
      deviceId: "ph-pixel",
      createdAt: time,
    };
  });
}

/** The pages as the page's thread hands them to the search thread. */
function changes(loaded: readonly Message[]): SourceChange[] {
  const all: SourceChange[] = [];
  for (let at = 0; at < loaded.length; at += PAGE) {
    const page = loaded.slice(at, at + PAGE);
    all.push({
      source: `["messages","recent"]#${at / PAGE}`,
      texts: page.map((text) => ({ id: text.id, text: text.message, time: messageTime(text) })),
    });
  }
  return all;
}

for (const count of [10_000, 50_000]) {
  describe(`text search, ${count.toLocaleString("en")} loaded texts`, () => {
    const loaded = texts(count);
    const pages = changes(loaded);
    const index = new TextIndex();
    for (const change of pages) index.replace(change.source, change.texts);
    index.search(["x"]);
    bench("search thread: fold every page into the index", () => {
      const fresh = new TextIndex();
      for (const change of pages) fresh.replace(change.source, change.texts);
    });
    bench("search thread: one new first page", () => {
      const [first] = changes(texts(PAGE).map((text) => ({ ...text, id: `${text.id}-new` })));
      if (first) index.replace(first.source, first.texts);
    });
    bench("search thread: search one word (\"stefan\")", () => void index.search(searchWords("stefan")));
    bench("search thread: search two words (\"cafeneaua usii\")", () => void index.search(searchWords("cafeneaua usii")));
    bench("search thread: search a word no text holds", () => void index.search(searchWords("zzqq")));
    // The page hands pages over a slice of about 4 ms at a time, and takes the ids found back in
    // parts of 4,096: these are the pieces of work the page's thread does between two keys.
    bench("page's thread: hand one page of 100 over (taken in and copied)", () =>
      void structuredClone(changes(loaded.slice(0, PAGE))),
    );
    bench("page's thread: take one part of 4,096 ids found back (copied)", () =>
      void structuredClone(loaded.slice(0, 4096).map((text) => text.id)),
    );
    bench("(for comparison) every page handed over in one go", () => void structuredClone(changes(loaded)));
  });
}
