import { useEffect } from "react";
import { markSeen } from "../conversations/readState";
import { isWindowActive } from "../lib/isWindowActive";

/**
 * Marks `number` as seen now when the view is first shown, whenever its newest text changes and
 * whenever the window gains focus, each time only while the window is active.
 */
export function useMarkSeen(number: string, newestId: string | undefined): void {
  useEffect(() => {
    if (isWindowActive()) markSeen(number);
  }, [number, newestId]);

  useEffect(() => {
    const onFocus = () => {
      if (isWindowActive()) markSeen(number);
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [number]);
}
