import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "../lib/cn";
import { searchContacts, type ContactSuggestion } from "../shell/contacts";

/** A typed text with a letter in it is a name to look for; digits alone are a number. */
function isName(text: string): boolean {
  return /\p{L}/u.test(text);
}

/** The contacts whose name matches the typed text; the answer to an older text is dropped. */
function useSuggestions(text: string): ContactSuggestion[] {
  const [found, setFound] = useState<{ text: string; list: ContactSuggestion[] }>({ text: "", list: [] });
  const latest = useRef(text);
  useEffect(() => {
    latest.current = text;
    if (!isName(text)) return;
    searchContacts(text.trim()).then(
      (list) => {
        if (latest.current === text) setFound({ text, list });
      },
      () => {
        if (latest.current === text) setFound({ text, list: [] });
      },
    );
  }, [text]);
  return isName(text) && found.text === text ? found.list : [];
}

/**
 * For a dialog's Escape handler, which hears the key before the field does: true (and the dialog
 * is kept open) when the key was pressed in a field whose suggestions are open, which then closes
 * them alone.
 */
export function escapeClosesSuggestions(event: KeyboardEvent | globalThis.KeyboardEvent): boolean {
  const target = event.target;
  const inOpenList =
    target instanceof HTMLElement &&
    target.getAttribute("role") === "combobox" &&
    target.getAttribute("aria-expanded") === "true";
  if (inOpenList) event.preventDefault();
  return inOpenList;
}

type InputProps = {
  role: "combobox";
  "aria-autocomplete": "list";
  "aria-expanded": boolean;
  "aria-controls": string | undefined;
  "aria-activedescendant": string | undefined;
  onKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void;
  onBlur: () => void;
};

/**
 * Suggestions of contacts' numbers for the number field: typing a name lists the contacts that
 * match; the arrow keys move through them and Enter (or a click) puts the number in the field.
 */
export function useNumberSuggestions(
  text: string,
  choose: (number: string) => void,
): { inputProps: InputProps; listbox: ReactNode } {
  const { t } = useTranslation();
  const id = useId();
  const suggestions = useSuggestions(text);
  const [active, setActive] = useState(-1);
  const [dismissed, setDismissed] = useState<string | null>(null);
  const [shownFor, setShownFor] = useState(text);
  if (shownFor !== text) {
    setShownFor(text);
    setActive(-1);
    setDismissed(null);
  }
  const open = suggestions.length > 0 && dismissed !== text;
  const optionId = (index: number) => `${id}-option-${index}`;

  const pick = (suggestion: ContactSuggestion) => {
    setDismissed(suggestion.number);
    choose(suggestion.number);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (!open) return;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setActive((current) => (current + step + suggestions.length) % suggestions.length);
    } else if (event.key === "Enter" && active >= 0 && suggestions[active]) {
      event.preventDefault();
      pick(suggestions[active]);
    } else if (event.key === "Escape") {
      // Closes the suggestions only; the dialog around stays (see `escapeClosesSuggestions`).
      setDismissed(text);
    }
  };

  const listbox = open ? (
    <ul
      id={`${id}-list`}
      role="listbox"
      aria-label={t("contacts.suggestions")}
      data-testid="contact-suggestions"
      className="flex max-h-48 flex-col overflow-y-auto rounded-md border border-border bg-popover p-1 text-popover-foreground shadow-md"
    >
      {suggestions.map((suggestion, index) => (
        <li
          key={`${suggestion.name}\n${suggestion.number}`}
          id={optionId(index)}
          role="option"
          aria-selected={index === active}
          data-number={suggestion.number}
          // The field keeps the focus while the pointer chooses.
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => pick(suggestion)}
          className={cn(
            "flex cursor-pointer items-baseline justify-between gap-3 rounded-sm px-2 py-1.5 text-sm",
            index === active ? "bg-accent text-accent-foreground" : "hover:bg-accent/60",
          )}
        >
          <span className="min-w-0 truncate">{suggestion.name}</span>
          <span className="shrink-0 text-xs text-muted-foreground">{suggestion.number}</span>
        </li>
      ))}
    </ul>
  ) : null;

  return {
    inputProps: {
      role: "combobox",
      "aria-autocomplete": "list",
      "aria-expanded": open,
      "aria-controls": open ? `${id}-list` : undefined,
      "aria-activedescendant": open && active >= 0 ? optionId(active) : undefined,
      onKeyDown,
      onBlur: () => setDismissed(text),
    },
    listbox,
  };
}
