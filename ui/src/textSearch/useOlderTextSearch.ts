import { useCallback, useEffect, useRef, useState } from "react";
import { messagesPath, RECENT_PAGE_SIZE } from "../conversations/api/messages";
import { isMessage } from "../conversations/api/records";
import type { Message, MessagesPage } from "../conversations/types";
import { useSession } from "../session/SessionProvider";
import { searchPage } from "./match";

/** Typing goes on for a moment before the server is asked. */
const SETTLE_MS = 300;

export type OlderSearch = {
  /** "running" while pages are asked for; "stopped" by the user or a failed page; "done" at the end. */
  readonly status: "idle" | "running" | "stopped" | "done";
  /** The matching texts of the pages searched so far, newest first. */
  readonly found: readonly Message[];
  stop(): void;
  /** Goes on from the page where it stopped. */
  resume(): void;
};

type State = {
  /** The search and first page this state belongs to. */
  readonly of: string;
  readonly status: OlderSearch["status"];
  readonly found: readonly Message[];
  readonly next: number | null;
};

function fresh(of: string, key: string, from: number | null): State {
  if (key === "") return { of, status: "idle", found: [], next: null };
  if (from === null) return { of, status: "done", found: [], next: null };
  return { of, status: "running", found: [], next: from };
}

/**
 * Searches the texts the program has not loaded: asks the server for the list's pages after the
 * loaded ones (`from`, or null when there are none), one after the other in the background, and
 * keeps the texts that hold every word. New words start it again; the pages already fetched are
 * kept for the next words while `generation` (the loaded pages) stays the same.
 */
export function useOlderTextSearch(words: readonly string[], from: number | null, generation: unknown): OlderSearch {
  const { request } = useSession();
  const key = words.join(" ");
  const of = `${from ?? ""} ${key}`;
  const [state, setState] = useState<State>(() => fresh(of, key, from));
  const pages = useRef(new Map<number, MessagesPage>());
  const run = useRef(0);
  // New words or other loaded pages: the search starts again.
  if (state.of !== of) setState(fresh(of, key, from));

  useEffect(() => {
    pages.current = new Map();
  }, [generation]);

  const go = useCallback(
    async (start: number, found: readonly Message[], id: number) => {
      const wanted = key.split(" ");
      let all = found;
      for (let page = start; ; page += 1) {
        let answer = pages.current.get(page);
        if (!answer) {
          try {
            answer = await request<MessagesPage>(
              "GET",
              messagesPath([
                ["page", page],
                ["limit", RECENT_PAGE_SIZE],
              ]),
            );
          } catch {
            if (run.current === id) setState((now) => ({ ...now, status: "stopped", found: all, next: page }));
            return;
          }
          pages.current.set(page, answer);
        }
        if (run.current !== id) return;
        const texts = Array.isArray(answer?.data) ? answer.data.filter(isMessage) : [];
        const matching = searchPage(texts, wanted);
        if (matching.length > 0) all = [...all, ...matching];
        const more = answer?.hasMore === true;
        setState((now) => ({ ...now, status: more ? "running" : "done", found: all, next: more ? page + 1 : null }));
        if (!more) return;
      }
    },
    [key, request],
  );

  useEffect(() => {
    const id = ++run.current;
    if (key === "" || from === null) return;
    const timer = setTimeout(() => void go(from, [], id), SETTLE_MS);
    return () => {
      clearTimeout(timer);
      run.current += 1;
    };
  }, [key, from, go]);

  const stop = useCallback(() => {
    run.current += 1;
    setState((now) => (now.status === "running" ? { ...now, status: "stopped" } : now));
  }, []);

  const resume = useCallback(() => {
    if (state.status !== "stopped" || state.next === null) return;
    const id = ++run.current;
    setState({ ...state, status: "running" });
    void go(state.next, state.found, id);
  }, [state, go]);

  return { status: state.status, found: state.found, stop, resume };
}
