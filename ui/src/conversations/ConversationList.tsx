import { useVirtualizer } from "@tanstack/react-virtual";
import { SquarePen } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useContactNames } from "../contacts/ContactNames";
import { Button } from "../components/ui/button";
import { Input } from "../components/ui/input";
import { Tooltip } from "../components/ui/tooltip";
import { loadedMessages, useRecentMessages } from "./api/messages";
import { buildConversations } from "./buildConversations";
import { ConversationRow, type RowLabels } from "./ConversationRow";
import { isUnread, useReadState } from "./readState";
import { searchConversations } from "./search";
import { onResultKeys, onSearchKeys, useSearchShortcut, type RowSegment } from "../textSearch/keys";
import { searchesTexts, TextSearchResults } from "../textSearch/TextSearchResults";
import type { Conversation } from "./types";

/**
 * The names that more than one listed number has (one contact with two numbers, or two
 * contacts of one name): their rows also show the number, to tell them apart.
 */
function namesOfSeveral(
  numbers: readonly string[],
  nameOf: (number: string) => string | undefined,
): { named: boolean; sharedNames: Set<string> } {
  const seen = new Set<string>();
  const sharedNames = new Set<string>();
  for (const number of numbers) {
    const name = nameOf(number);
    if (name === undefined) continue;
    if (seen.has(name)) sharedNames.add(name);
    seen.add(name);
  }
  return { named: seen.size > 0, sharedNames };
}

/** Every row has the same height, so the list never measures. */
const ROW_HEIGHT = 60;
const PLACEHOLDER_ROWS = 4;
const NO_CONVERSATIONS: readonly Conversation[] = [];

type Props = {
  selected: string | null;
  onSelect: (number: string) => void;
  /** Opens a conversation at one of its texts, found by the search. */
  onOpenText: (number: string, id: string) => void;
  onNewText: () => void;
};

/** A search of digits and the signs that numbers are written with looks for a number too. */
function looksLikeNumber(search: string): boolean {
  return /^[\d\s+\-().]*$/u.test(search);
}

/** The sidebar's conversations, newest first, with a search by digits and through the texts. */
export function ConversationList({ selected, onSelect, onOpenText, onNewText }: Props) {
  const { t, i18n } = useTranslation();
  // Looked up once per language, not in each of the rows that scrolling mounts.
  const labels = useMemo<RowLabels>(
    () => ({
      hiddenNumber: t("messages.hiddenNumber"),
      failed: t("messages.status.failed"),
      you: t("threads.you"),
      encrypted: t("messages.encrypted"),
      unread: t("threads.unread"),
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [t, i18n.language],
  );
  const [search, setSearch] = useState("");
  const recent = useRecentMessages();
  const readState = useReadState();
  // Rebuilt only when the loaded pages change; the search only filters the built list.
  const conversations = useMemo(() => buildConversations(loadedMessages(recent.data)), [recent.data]);
  const numbers = useMemo(() => conversations.map((c) => c.number), [conversations]);
  const nameOf = useContactNames(numbers);
  const { named, sharedNames } = useMemo(() => namesOfSeveral(numbers, nameOf), [numbers, nameOf]);
  const numberSearch = looksLikeNumber(search);
  // Without a single name the search of conversations stays one by digits.
  const { digits, matches: found, candidate } = useMemo(
    () => searchConversations(conversations, search, named ? nameOf : undefined),
    [conversations, search, named, nameOf],
  );
  // Words that are not a number look through the contacts' names (where there are any) and the
  // texts.
  const matches = numberSearch || named ? found : NO_CONVERSATIONS;
  const textSearch = searchesTexts(search);

  // After the sign-in screen (or at start) the focus is nowhere: the keyboard starts at the list,
  // whose first stop is the search. The search itself takes the focus only when the user asks
  // (Tab, a click, Ctrl+F): a caret blinking in a field nobody chose redraws the window twice a
  // second for as long as it stays open.
  const searchField = useRef<HTMLInputElement>(null);
  const start = useRef<HTMLElement>(null);
  useEffect(() => {
    if (document.activeElement === null || document.activeElement === document.body) start.current?.focus({ preventScroll: true });
  }, []);
  useSearchShortcut(searchField);

  const scrollRef = useRef<HTMLDivElement>(null);
  // The virtualiser hands back functions that change with every scroll; React Compiler must not
  // memoise around them.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: matches.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    getItemKey: (index) => matches[index]?.number ?? index,
    overscan: 4,
  });

  // The keyboard walks the conversations found, then the texts found, drawn or not.
  const textRows = useRef<RowSegment | null>(null);
  const rowSegments = (): (RowSegment | null)[] => [
    { count: matches.length, reveal: (index) => virtualizer.scrollToIndex(index) },
    textRows.current,
  ];

  const writeTo = (number: string) => {
    onSelect(number);
    setSearch("");
  };

  const loaded = recent.isSuccess;
  return (
    <section ref={start} tabIndex={-1} className="flex min-h-0 flex-1 flex-col outline-none">
      <div className="flex items-center gap-2 p-3">
        <Input
          ref={searchField}
          type="search"
          name="conversation-search"
          aria-label={t("threads.search")}
          placeholder={t("threads.search")}
          value={search}
          onChange={(event) => setSearch(event.target.value)}
          onKeyDown={(event) => onSearchKeys(event, search, () => setSearch(""), scrollRef.current, rowSegments())}
        />
        <Tooltip content={t("threads.newText")}>
          <Button
            variant="outline"
            size="icon"
            aria-label={t("threads.newText")}
            data-testid="new-text"
            onClick={onNewText}
          >
            <SquarePen aria-hidden />
          </Button>
        </Tooltip>
      </div>

      <div className="flex flex-col gap-1 px-2 empty:hidden">
        {candidate && (
          <button
            type="button"
            data-testid="write-to"
            onClick={() => writeTo(candidate)}
            className="flex h-11 w-full cursor-pointer items-center gap-2 rounded-md px-3 text-left text-sm font-medium text-primary outline-none hover:bg-sidebar-accent/60 focus-visible:ring-2 focus-visible:ring-ring"
          >
            <SquarePen aria-hidden className="size-4 shrink-0" />
            <span className="truncate">{t("threads.openNumber", { number: candidate })}</span>
          </button>
        )}
        {recent.isPending &&
          Array.from({ length: PLACEHOLDER_ROWS }, (_, index) => (
            <div
              key={index}
              data-testid="conversation-placeholder"
              aria-hidden
              className="flex h-[60px] flex-col justify-center gap-2 px-3"
            >
              <div className="h-3 w-2/5 animate-pulse rounded bg-muted" />
              <div className="h-2.5 w-4/5 animate-pulse rounded bg-muted" />
            </div>
          ))}
        {recent.isError && (
          <p role="alert" className="px-3 py-2 text-sm text-destructive">
            {t("errors.load")}
          </p>
        )}
        {loaded && conversations.length === 0 && (
          <div className="px-3 py-6 text-center">
            <p className="text-sm font-semibold">{t("threads.empty")}</p>
            <p className="mt-1 text-xs text-muted-foreground">{t("threads.emptyText")}</p>
          </div>
        )}
        {conversations.length > 0 && numberSearch && matches.length === 0 && !candidate && (
          <p className="px-3 py-4 text-center text-sm text-muted-foreground">{t("threads.noMatch")}</p>
        )}
      </div>

      {/* The arrows move between the rows that a search leads to. */}
      <div
        ref={scrollRef}
        data-testid="conversation-scroll"
        className="min-h-0 flex-1 overflow-y-auto px-2 pb-2"
        onKeyDown={(event) => onResultKeys(event, scrollRef.current, searchField.current, rowSegments())}
      >
        <div role="list" className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map((item) => {
            const conversation = matches[item.index];
            if (!conversation) return null;
            const isSelected = conversation.number === selected;
            return (
              <div
                key={item.key}
                role="listitem"
                data-result-index={item.index}
                className="absolute top-0 left-0 w-full"
                style={{ height: item.size, transform: `translateY(${item.start}px)` }}
              >
                <ConversationRow
                  conversation={conversation}
                  name={nameOf(conversation.number)}
                  showNumber={sharedNames.has(nameOf(conversation.number) ?? "")}
                  labels={labels}
                  selected={isSelected}
                  unread={
                    !isSelected && isUnread(readState, conversation.number, conversation.lastIncomingAt)
                  }
                  onSelect={onSelect}
                />
              </div>
            );
          })}
        </div>
        {recent.hasNextPage && !digits && !textSearch && (
          <Button
            variant="ghost"
            size="sm"
            data-testid="load-older"
            className="mt-1 w-full text-primary"
            disabled={recent.isFetchingNextPage}
            onClick={() => void recent.fetchNextPage()}
          >
            {t("threads.loadOlder")}
          </Button>
        )}
        {textSearch && (
          <TextSearchResults
            search={search}
            scrollElement={scrollRef}
            olderFrom={recent.hasNextPage ? (recent.data?.pages.at(-1)?.page ?? 0) + 1 : null}
            loadedPages={recent.data}
            onOpenText={(number, id) => {
              onOpenText(number, id);
            }}
            firstRow={matches.length}
            rows={textRows}
          />
        )}
      </div>
    </section>
  );
}
