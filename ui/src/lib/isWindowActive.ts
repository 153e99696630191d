/** True while the page is visible and has the keyboard focus. */
export function isWindowActive(): boolean {
  return document.visibilityState === "visible" && document.hasFocus();
}
