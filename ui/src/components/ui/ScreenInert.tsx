import { useEffect } from "react";

// Open modal layers, per screen root: the root is inert while at least one of them is open.
const openLayers = new Map<Element, number>();

/**
 * Drawn inside a modal layer (a dialog, a menu): while it is open, the screen under it is inert.
 * The layer's library only hides that screen from assistive technology, which leaves its buttons
 * and fields focusable inside a hidden region; inert takes them out of reach as well. Toasts sit
 * outside the screen's root and stay reachable.
 */
export function ScreenInert() {
  useEffect(() => {
    const screen = document.querySelector("[data-screen]");
    if (!screen) return;
    const count = (openLayers.get(screen) ?? 0) + 1;
    openLayers.set(screen, count);
    if (count === 1) screen.setAttribute("inert", "");
    return () => {
      const left = (openLayers.get(screen) ?? 1) - 1;
      if (left > 0) {
        openLayers.set(screen, left);
        return;
      }
      openLayers.delete(screen);
      screen.removeAttribute("inert");
    };
  }, []);
  return null;
}
