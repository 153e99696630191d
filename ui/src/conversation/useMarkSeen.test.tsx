import { act, render } from "@testing-library/react";
import { markSeen } from "../conversations/readState";
import { useMarkSeen } from "./useMarkSeen";

vi.mock("../conversations/readState", () => ({ markSeen: vi.fn() }));
const marked = vi.mocked(markSeen);

let focused = true;
let visibility: DocumentVisibilityState = "visible";
beforeAll(() => {
  vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
});
afterEach(() => {
  marked.mockReset();
  focused = true;
  visibility = "visible";
});

function Seen({ number, newest }: { number: string; newest: string }) {
  useMarkSeen(number, newest);
  return null;
}

describe("marking the open conversation as read", () => {
  it("marks when first shown and at every newer text, while the window is active", () => {
    const view = render(<Seen number="+401" newest="m1" />);
    view.rerender(<Seen number="+401" newest="m2" />);
    expect(marked.mock.calls).toEqual([["+401"], ["+401"]]);
  });

  it.each([
    ["without the focus", false, "visible"],
    ["hidden in the tray", true, "hidden"],
  ] as const)("%s: a text that arrives is marked only when the window gains focus again", (_, hasFocus, shown) => {
    focused = hasFocus;
    visibility = shown;
    const view = render(<Seen number="+401" newest="m1" />);
    view.rerender(<Seen number="+401" newest="m2" />);
    // A focus event that leaves the window inactive marks nothing either.
    act(() => void window.dispatchEvent(new Event("focus")));
    expect(marked).not.toHaveBeenCalled();
    focused = true;
    visibility = "visible";
    act(() => void window.dispatchEvent(new Event("focus")));
    expect(marked.mock.calls).toEqual([["+401"]]);
    // Another conversation on screen: the focus marks that one only.
    view.rerender(<Seen number="+402" newest="m9" />);
    marked.mockReset();
    act(() => void window.dispatchEvent(new Event("focus")));
    expect(marked.mock.calls).toEqual([["+402"]]);
  });
});
