import { useEffect } from "react";
import { useLive } from "../live/LiveProvider";

/** Tells the live connection which conversation is on screen while `number` is shown. */
export function useActiveThread(number: string): void {
  const { setActiveThread } = useLive();
  useEffect(() => {
    setActiveThread(number);
    return () => setActiveThread(null);
  }, [number, setActiveThread]);
}
