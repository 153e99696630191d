import { useEffect } from "react";

// Stand-in until the live provider lands: it records the conversation on screen there.
function setActiveThread(_number: string | null): void {}

/** Tells the live connection which conversation is on screen while `number` is shown. */
export function useActiveThread(number: string): void {
  useEffect(() => {
    setActiveThread(number);
    return () => setActiveThread(null);
  }, [number]);
}
