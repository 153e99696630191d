import { useEffect, useState } from "react";
import { useLoadedTexts, type LoadedTexts } from "./useLoadedTexts";

export type FoundTexts = {
  readonly texts: LoadedTexts;
  /** The words the shown results were found for (they mark the excerpts). */
  readonly words: readonly string[];
  /** The ids of the loaded texts that hold every word, newest first. */
  readonly ids: readonly string[];
  /** An answer for the current words or texts is still to come; the results shown are the last ones. */
  readonly pending: boolean;
};

const NONE: readonly string[] = [];

/**
 * The loaded texts that hold every word. The search runs away from the page's thread; each new
 * word or change of the loaded texts asks again and drops the question before, so typing is
 * never held up and the results follow texts that arrive or go.
 */
export function useFoundTexts(words: readonly string[]): FoundTexts {
  const { texts, version } = useLoadedTexts();
  const key = words.join(" ");
  const [answer, setAnswer] = useState({ key: "", version: -1, words: NONE, ids: NONE });

  useEffect(() => {
    if (key === "") return;
    let current = true;
    const asked = key.split(" ");
    void texts.search(asked).then((ids) => {
      if (current && ids) setAnswer({ key, version, words: asked, ids });
    });
    return () => {
      current = false;
    };
  }, [texts, version, key]);

  const pending = key !== "" && (answer.key !== key || answer.version !== version);
  return { texts, words: answer.words, ids: key === "" ? NONE : answer.ids, pending };
}
