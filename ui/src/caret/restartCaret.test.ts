import { followCaretRest } from "./restartCaret";

// The shell's events, sent by the test.
const shellListeners = vi.hoisted(() => new Map<string, Set<(payload: unknown) => void>>());
vi.mock("../shell/services/events", () => ({
  listenEvent: (event: string, listener: (payload: unknown) => void) => {
    const set = shellListeners.get(event) ?? new Set();
    shellListeners.set(event, set);
    set.add(listener);
    return () => set.delete(listener);
  },
}));
const caretRest = () => shellListeners.get("caret-rest")?.forEach((listener) => listener(null));

function element<T extends Element>(css: string): T {
  const found = document.querySelector<T>(css);
  if (!found) throw new Error(`no ${css}`);
  return found;
}

let stop: () => void;
let heard: string[];
const hear = (event: Event) => heard.push(`${event.type}:${(event.target as Element).tagName ?? "window"}`);

beforeEach(() => {
  document.body.innerHTML = `<textarea>one line\nand a second one</textarea><input type="text" value="search"><input type="email" value="a@b.c"><button>Send</button>`;
  vi.spyOn(document, "hasFocus").mockReturnValue(true);
  heard = [];
  for (const type of ["blur", "focus", "focusin", "focusout"]) {
    document.addEventListener(type, hear, true);
    document.body.addEventListener(type, hear);
  }
  stop = followCaretRest();
});

afterEach(() => {
  stop();
  for (const type of ["blur", "focus", "focusin", "focusout"]) {
    document.removeEventListener(type, hear, true);
    document.body.removeEventListener(type, hear);
  }
  vi.restoreAllMocks();
});

describe("the caret's restart when the shell stops its blinking", () => {
  it.each(["textarea", "input"])("starts the %s's caret again unheard, keeping its caret and scroll position", (tag) => {
    const field = element<HTMLTextAreaElement | HTMLInputElement>(tag);
    field.focus();
    field.setSelectionRange(4, 4, "backward");
    field.scrollTop = 7;
    heard = [];
    const blur = vi.spyOn(field, "blur");

    caretRest();

    expect(blur).toHaveBeenCalledOnce();
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd, field.selectionDirection]).toEqual([4, 4, "backward"]);
    expect(field.scrollTop).toBe(7);
    expect(heard).toEqual([]);
  });

  it("starts an email field's caret again too, whose selection the page cannot read", () => {
    const field = element<HTMLInputElement>("input[type=email]");
    field.focus();
    heard = [];
    const blur = vi.spyOn(field, "blur");

    caretRest();

    expect(blur).toHaveBeenCalledOnce();
    expect(document.activeElement).toBe(field);
    expect(heard).toEqual([]);
  });

  it.each([
    ["a range is selected", () => element<HTMLTextAreaElement>("textarea").setSelectionRange(0, 3)],
    ["an input method composes", () => element<HTMLTextAreaElement>("textarea").dispatchEvent(new CompositionEvent("compositionstart", { bubbles: true }))],
    ["the window has no focus", () => vi.spyOn(document, "hasFocus").mockReturnValue(false)],
  ])("leaves the field alone while %s", (_, arrange) => {
    const field = element<HTMLTextAreaElement>("textarea");
    field.focus();
    arrange();
    const blur = vi.spyOn(field, "blur");

    caretRest();

    expect(blur).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(field);
  });

  it("restarts again once the composition has ended, and never touches a button", () => {
    const field = element<HTMLTextAreaElement>("textarea");
    field.focus();
    field.dispatchEvent(new CompositionEvent("compositionstart", { bubbles: true }));
    field.dispatchEvent(new CompositionEvent("compositionend", { bubbles: true }));
    const blur = vi.spyOn(field, "blur");
    caretRest();
    expect(blur).toHaveBeenCalledOnce();

    const button = element<HTMLButtonElement>("button");
    button.focus();
    const buttonBlur = vi.spyOn(button, "blur");
    caretRest();
    expect(buttonBlur).not.toHaveBeenCalled();
  });
});
