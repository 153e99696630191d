// Searching the words of the loaded texts, over 10,000 and 50,000 texts: folding them into the
// index (once, when the loaded pages change) and one search (every keystroke; goal: within one
// frame, 16 ms).
//   cd ui && npx vitest bench --run bench/textSearch.bench.ts
import { bench, describe } from "vitest";
import type { Message } from "../src/conversations/types";
import { searchWords } from "../src/textSearch/fold";
import { TextIndex } from "../src/textSearch/textIndex";

const words = ["Ne vedem la", "cafeneaua", "Ştefan", "mâine", "codul", "ușii", "e", "4471", "OK", "mulțumesc"];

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

for (const count of [10_000, 50_000]) {
  describe(`text search, ${count.toLocaleString("en")} loaded texts`, () => {
    const loaded = texts(count);
    const index = new TextIndex();
    index.update(loaded);
    bench("fold them into the index", () => new TextIndex().update(loaded));
    bench("search one word (\"stefan\")", () => void index.search(searchWords("stefan")));
    bench("search two words (\"cafeneaua usii\")", () => void index.search(searchWords("cafeneaua usii")));
    bench("search a word no text holds", () => void index.search(searchWords("zzqq")));
  });
}
