import type { KeyboardEvent } from "react";
import { onResultKeys, onSearchKeys, type RowSegment } from "./keys";

// A list drawn by a virtualiser: rows exist only once revealed. The walk goes by place over all.
function setUp(count: number) {
  document.body.innerHTML = `<input name="search"><div id="area"></div>`;
  const field = document.querySelector("input") as HTMLInputElement;
  const area = document.querySelector("#area") as HTMLElement;
  const revealed: number[] = [];
  const draw = (place: number) => {
    const item = document.createElement("div");
    item.dataset.resultIndex = String(place);
    item.innerHTML = `<button>row ${place}</button>`;
    area.append(item);
  };
  const segments: RowSegment[] = [
    { count: 2, reveal: (index) => revealed.push(index) },
    { count, reveal: (index) => revealed.push(2 + index) },
  ];
  const key = (name: string, target: Element) =>
    ({ key: name, target, preventDefault: () => {}, stopPropagation: () => {} }) as unknown as KeyboardEvent<never>;
  return { field, area, revealed, draw, segments, key };
}

describe("the keyboard walk through the results", () => {
  it("reaches rows not drawn yet, across both lists, and back up to the search", async () => {
    const { field, area, revealed, draw, segments, key } = setUp(500);
    draw(0);
    field.focus();
    onSearchKeys(key("ArrowDown", field), "x", () => {}, area, segments);
    expect(document.activeElement?.textContent).toBe("row 0");

    onResultKeys(key("End", document.activeElement as Element), area, field, segments);
    expect(revealed.at(-1)).toBe(501);
    draw(501);
    await vi.waitFor(() => expect(document.activeElement?.textContent).toBe("row 501"));

    onResultKeys(key("ArrowDown", document.activeElement as Element), area, field, segments);
    expect(document.activeElement?.textContent).toBe("row 501");
    onResultKeys(key("Home", document.activeElement as Element), area, field, segments);
    expect(document.activeElement?.textContent).toBe("row 0");
    onResultKeys(key("ArrowUp", document.activeElement as Element), area, field, segments);
    expect(document.activeElement).toBe(field);
  });

  it("lets a row drawn late take the focus only while no other key came", async () => {
    const { field, area, draw, segments, key } = setUp(10);
    field.focus();
    onSearchKeys(key("ArrowDown", field), "x", () => {}, area, segments);
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
    draw(0);
    await new Promise((settled) => setTimeout(settled, 0));
    expect(document.activeElement).toBe(field);
  });
});
