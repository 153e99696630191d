import { listenEvent } from "../shell/services/events";

// The shell stops the caret blinking after the desktop's blink timeout, as GTK's own fields do.
// The engine keeps a stopped caret in whatever state it was, hidden about half of the time; only a
// caret that starts anew is shown. Taking the focus out of the field and back in the same task is
// the one way to start it that leaves everything else as it was: the page's own listeners never
// hear of it, and the text, its selection and its scroll position stay.

const FOCUS_EVENTS = ["blur", "focus", "focusin", "focusout"] as const;
const TEXT_TYPES = new Set(["text", "search", "tel", "url", "email", "password", "number"]);

type CaretField = HTMLInputElement | HTMLTextAreaElement;

function caretField(element: Element | null): CaretField | null {
  if (element instanceof HTMLTextAreaElement) return element;
  if (element instanceof HTMLInputElement && TEXT_TYPES.has(element.type)) return element;
  return null;
}

let composing = false;

/**
 * Starts the caret of the focused text field again. Nothing is done without the window's focus,
 * with a range selected (no caret is drawn then), or while an input method composes.
 */
export function restartCaret(): void {
  const field = caretField(document.activeElement);
  if (!field || composing || !document.hasFocus()) return;
  // Email and number fields do not tell their selection (it reads null): the engine puts back
  // what it had itself when the field takes the focus again.
  const { selectionStart, selectionEnd, selectionDirection, scrollTop, scrollLeft } = field;
  if (selectionStart !== selectionEnd) return;
  const unheard = (event: Event) => event.stopImmediatePropagation();
  for (const type of FOCUS_EVENTS) window.addEventListener(type, unheard, true);
  try {
    field.blur();
    field.focus({ preventScroll: true });
    if (selectionStart !== null && selectionEnd !== null) {
      field.setSelectionRange(selectionStart, selectionEnd, selectionDirection ?? undefined);
    }
    field.scrollTop = scrollTop;
    field.scrollLeft = scrollLeft;
  } finally {
    for (const type of FOCUS_EVENTS) window.removeEventListener(type, unheard, true);
  }
}

/** Restarts the caret whenever the shell asks; gives the function that stops it. */
export function followCaretRest(): () => void {
  const started = () => (composing = true);
  const ended = () => (composing = false);
  document.addEventListener("compositionstart", started, true);
  document.addEventListener("compositionend", ended, true);
  const stopListening = listenEvent("caret-rest", restartCaret);
  return () => {
    document.removeEventListener("compositionstart", started, true);
    document.removeEventListener("compositionend", ended, true);
    stopListening();
    composing = false;
  };
}
