// Where the keyboard was on the screen before a dialog took it, so closing the dialog brings it
// back there. A dialog opened from a menu item finds the item gone when it closes; the place
// before the menu (its button) is what the user expects then.

let lastOnScreen: HTMLElement | null = null;

function remember(event: FocusEvent): void {
  const target = event.target;
  if (target instanceof HTMLElement && target.closest("[data-screen]")) lastOnScreen = target;
}

if (typeof document !== "undefined") document.addEventListener("focusin", remember, true);

/** The element on the screen that last had the keyboard's focus, when it is still there. */
export function screenOpener(): HTMLElement | null {
  return lastOnScreen?.isConnected ? lastOnScreen : null;
}
