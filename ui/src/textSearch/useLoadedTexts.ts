import { useQueryClient, type InfiniteData, type QueryClient } from "@tanstack/react-query";
import { useState, useSyncExternalStore } from "react";
import { loadedMessages, messagesQueryKey } from "../conversations/api/messages";
import type { Message, MessagesPage } from "../conversations/types";
import { TextIndex } from "./textIndex";

/** The searchable texts as one moment of the cache has them; a new object after every change. */
export type LoadedTexts = { readonly index: TextIndex; readonly version: number };

function loadedTextsStore(queryClient: QueryClient) {
  const index = new TextIndex();
  let data: unknown[] = [];
  let snapshot: LoadedTexts = { index, version: 0 };
  return {
    subscribe: (changed: () => void) => queryClient.getQueryCache().subscribe(changed),
    get(): LoadedTexts {
      const now = queryClient.getQueriesData({ queryKey: messagesQueryKey }).map(([, value]) => value);
      if (now.length === data.length && now.every((value, position) => value === data[position])) return snapshot;
      data = now;
      const texts: Message[] = [];
      for (const value of now) texts.push(...loadedMessages(value as InfiniteData<MessagesPage> | undefined));
      index.update(texts);
      snapshot = { index, version: snapshot.version + 1 };
      return snapshot;
    },
  };
}

/**
 * Every text the program has loaded (the list's pages and those of every conversation opened),
 * kept in searchable form. The index is brought up to date when a text query's data changes,
 * not on every keystroke.
 */
export function useLoadedTexts(): LoadedTexts {
  const queryClient = useQueryClient();
  const [store] = useState(() => loadedTextsStore(queryClient));
  return useSyncExternalStore(store.subscribe, store.get);
}
