// Whether the user's latest press in the page was a pointer's (mouse, pen, touch) rather than a
// key's: what was opened with a click is there to be read, what was opened from the keyboard is
// there to be worked in.
let pointer = false;

window.addEventListener("pointerdown", () => (pointer = true), { capture: true, passive: true });
window.addEventListener("keydown", () => (pointer = false), { capture: true, passive: true });

export function lastPressWasPointer(): boolean {
  return pointer;
}
