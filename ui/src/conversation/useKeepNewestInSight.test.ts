import { renderHook } from "@testing-library/react";
import type { RefObject } from "react";
import { useKeepNewestInSight, type Anchor } from "./useKeepNewestInSight";

/** A scrolled area as the hook reads it: rows of the given heights, one after the other. */
function area(heights: Map<string, number>) {
  const element = {
    clientHeight: 400,
    scrollTop: 0,
    get scrollHeight() {
      return [...heights.values()].reduce((a, b) => a + b, 0);
    },
    scrollTo({ top }: { top: number }) {
      element.scrollTop = Math.max(0, Math.min(top, element.scrollHeight - element.clientHeight));
    },
  };
  const rowStart = (key: string) => {
    let start = 0;
    for (const [k, h] of heights) {
      if (k === key) return start;
      start += h;
    }
    return undefined;
  };
  return { element, rowStart };
}

describe("keeping the reader's place", () => {
  it("a row the view was brought to stays put while the rows around it settle, also past a scroll event read from rows drawn a moment late", () => {
    const keys = Array.from({ length: 100 }, (_, i) => `t${i}`);
    const heights = new Map(keys.map((key) => [key, 64]));
    const { element, rowStart } = area(heights);
    const ref = { current: element } as unknown as RefObject<HTMLElement | null>;
    // What the drawn rows said at the scroll event: still the rows at the end, where the view was.
    let inSight: Anchor | null = { key: "t95", offset: 100 };
    const { result, rerender } = renderHook(
      ({ total }) => useKeepNewestInSight("+40700000001", "t99", keys, total, ref, rowStart, () => inSight),
      { initialProps: { total: 6400 } },
    );
    expect(element.scrollTop).toBe(6000); // at the end on first show

    // Brought to t20, 200 px below the top of the view; the scroll event follows.
    element.scrollTo({ top: 20 * 64 - 200 });
    result.current.hold({ key: "t20", offset: 200 });
    result.current.onScroll();
    inSight = null;

    // Rows above and below it settle their measured heights.
    for (let i = 10; i < 40; i++) heights.set(`t${i}`, 40);
    rerender({ total: 6400 - 30 * 24 });
    expect((rowStart("t20") ?? 0) - element.scrollTop).toBe(200);

    // The reader scrolls away: from then on the row at the top is held instead.
    element.scrollTop = 300;
    inSight = { key: "t4", offset: 256 - 300 };
    result.current.onScroll();
    heights.set("t1", 100);
    rerender({ total: 6400 - 30 * 24 + 36 });
    expect(element.scrollTop).toBe(336);
  });
});
