import { useQueryClient, type InfiniteData, type QueryClient } from "@tanstack/react-query";
import { useSyncExternalStore } from "react";
import { messagesQueryKey } from "../conversations/api/messages";
import { isMessage } from "../conversations/api/records";
import { messageTime } from "../conversations/display";
import type { Message, MessagesPage } from "../conversations/types";
import type { SourceChange } from "./protocol";
import { TextSearchClient } from "./searchClient";
import { SourcedMap } from "./sourcedMap";

/** How long one slice of handing pages over to the search thread may take (ms). */
const SLICE_MS = 4;

/** The readable texts of a page (encrypted ones have no words on this computer). */
function pageTexts(page: MessagesPage | undefined): Message[] {
  const rows: unknown[] = Array.isArray(page?.data) ? page.data : [];
  return rows.filter((row): row is Message => isMessage(row) && !row.isE2EEncrypted);
}

/**
 * Every text the program has loaded (the list's pages and those of every conversation opened),
 * followed page by page: a page that comes again as the same object costs nothing, a changed one
 * replaces what it held, by id, so texts that arrive are merged and deleted ones go. The search
 * thread is kept up to date; the texts stay here for drawing the results.
 */
export class LoadedTexts {
  readonly client = new TextSearchClient();
  readonly #messages = new SourcedMap<Message>();
  readonly #queryClient: QueryClient;
  /** Per text query (by its hash): its data and pages as last taken in. */
  #seen = new Map<string, { data: unknown; pages: readonly unknown[] }>();
  /** Pages changed since they were last handed over, by source (null: the source is gone). */
  #waiting = new Map<string, MessagesPage | null>();
  #handingOver: Promise<void> | null = null;
  #listeners = new Set<() => void>();
  #version = 0;
  readonly #unsubscribe: () => void;
  #closed = false;

  constructor(queryClient: QueryClient) {
    this.#queryClient = queryClient;
    this.#unsubscribe = queryClient.getQueryCache().subscribe(() => this.#takeIn());
    this.#takeIn();
  }

  /** Whether results drawn from these texts are on screen. */
  get inUse(): boolean {
    return this.#listeners.size > 0;
  }

  /** Stops following the cache and ends the search thread; a search under way gives null. */
  close(): void {
    this.#closed = true;
    this.#unsubscribe();
    this.client.close();
  }

  /** Changes with every change of the loaded texts. */
  get version(): number {
    return this.#version;
  }

  get(id: string): Message | undefined {
    return this.#messages.get(id);
  }

  has(id: string): boolean {
    return this.#messages.has(id);
  }

  subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };

  /**
   * The ids of the loaded texts that hold every word, newest first, once the pages taken in so
   * far are handed over; null when a newer search came meanwhile.
   */
  async search(words: readonly string[]): Promise<readonly string[] | null> {
    while (this.#handingOver) await this.#handingOver;
    if (this.#closed) return null;
    return this.client.search(words);
  }

  /** Notes the pages that changed; they are handed over a slice at a time (see #handOver). */
  #takeIn(): void {
    const live = new Set<string>();
    let changed = false;
    const change = (source: string, page: MessagesPage | null) => {
      this.#waiting.set(source, page);
      changed = true;
    };
    for (const query of this.#queryClient.getQueryCache().findAll({ queryKey: messagesQueryKey })) {
      const hash = query.queryHash;
      live.add(hash);
      const data = query.state.data as InfiniteData<MessagesPage> | undefined;
      const before = this.#seen.get(hash);
      if (before?.data === data) continue;
      const pages: readonly (MessagesPage | undefined)[] = Array.isArray(data?.pages) ? data.pages : [];
      const old = before?.pages ?? [];
      for (let at = 0; at < Math.max(pages.length, old.length); at += 1) {
        if (at >= pages.length) change(`${hash}#${at}`, null);
        else if (pages[at] !== old[at]) change(`${hash}#${at}`, pages[at] ?? null);
      }
      this.#seen.set(hash, { data, pages });
    }
    for (const [hash, { pages }] of this.#seen) {
      if (live.has(hash)) continue;
      for (let at = 0; at < pages.length; at += 1) change(`${hash}#${at}`, null);
      this.#seen.delete(hash);
    }
    if (changed && !this.#handingOver) {
      this.#handingOver = new Promise((done) => setTimeout(() => this.#handOver(done), 0));
    }
  }

  /**
   * Hands the changed pages to the search thread, for a few milliseconds at a time: copying tens
   * of thousands of texts at once would hold the page (and the keys) up for a long moment. Those
   * waiting for the search hear of it once every page is over.
   */
  #handOver(done: () => void): void {
    // Closed meanwhile: what is left is let go.
    if (this.#closed) {
      this.#waiting.clear();
      this.#handingOver = null;
      done();
      return;
    }
    const sliceStart = performance.now();
    const changes: SourceChange[] = [];
    for (const [source, page] of this.#waiting) {
      this.#waiting.delete(source);
      const texts = page ? pageTexts(page) : null;
      this.#messages.replace(source, texts, (text) => text.id, (text) => text);
      changes.push({
        source,
        texts: texts?.map((text) => ({ id: text.id, text: text.message, time: messageTime(text) })) ?? null,
      });
      if (performance.now() - sliceStart >= SLICE_MS) break;
    }
    this.client.update(changes);
    if (this.#waiting.size > 0) {
      setTimeout(() => this.#handOver(done), 0);
      return;
    }
    this.#handingOver = null;
    done();
    this.#version += 1;
    for (const listener of this.#listeners) listener();
  }
}

const byCache = new WeakMap<QueryClient, LoadedTexts>();

/** The loaded texts of this query cache, followed from the first time they are asked for. */
export function loadedTextsOf(queryClient: QueryClient): LoadedTexts {
  let texts = byCache.get(queryClient);
  if (!texts) {
    texts = new LoadedTexts(queryClient);
    byCache.set(queryClient, texts);
  }
  return texts;
}

/**
 * The loaded texts of this query cache, followed from the first search on for as long as the
 * cache lives (so a later search finds them folded already); re-renders on every change.
 */
export function useLoadedTexts(): { texts: LoadedTexts; version: number } {
  const texts = loadedTextsOf(useQueryClient());
  const version = useSyncExternalStore(texts.subscribe, () => texts.version);
  return { texts, version };
}

/**
 * Lets go of the loaded texts of this cache and of their search thread, unless results drawn from
 * them are on screen. Gives a function that brings them back as they were (followed again and
 * handed to a new search thread, so the next search finds them folded already), or null when
 * nothing was let go.
 */
export function releaseLoadedTexts(queryClient: QueryClient): (() => void) | null {
  const texts = byCache.get(queryClient);
  if (!texts || texts.inUse) return null;
  texts.close();
  byCache.delete(queryClient);
  return () => void loadedTextsOf(queryClient);
}
