import { useEffect, useState } from "react";
import { getTrayAvailable, onTrayAvailable } from "../shell/commands";

function ignore(): void {}

/**
 * Whether the desktop shows the tray icon, followed while the component is mounted. Counts as
 * shown until the native side has answered, and when it cannot answer.
 */
export function useTrayAvailable(): boolean {
  const [available, setAvailable] = useState(true);
  useEffect(() => {
    let current = true;
    // Subscribed before asking, so no change falls between the answer and the subscription; an
    // event heard before the answer is the newer news.
    let heard = false;
    let stop: (() => void) | undefined;
    onTrayAvailable((value) => {
      heard = true;
      if (current) setAvailable(value);
    })
      .then((unsubscribe) => {
        if (current) stop = unsubscribe;
        else unsubscribe();
      })
      .catch(ignore)
      .then(() => getTrayAvailable())
      .then((value) => {
        if (current && !heard) setAvailable(value);
      })
      .catch(ignore);
    return () => {
      current = false;
      stop?.();
    };
  }, []);
  return available;
}
