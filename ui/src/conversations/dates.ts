import { currentLanguage } from "../i18n";

// Dates as the UI shows them, in the UI's current language and its own conventions.

const DAY_MS = 86_400_000;
const RECENT_DAYS = 6;

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const language = currentLanguage();
  const key = `${language} ${JSON.stringify(options)}`;
  let found = formatters.get(key);
  if (!found) {
    found = new Intl.DateTimeFormat(language, options);
    formatters.set(key, found);
  }
  return found;
}

const HOUR_MINUTE: Intl.DateTimeFormatOptions = { hour: "2-digit", minute: "2-digit" };

/**
 * `time` through `format`, or the empty text for a time that does not read as a date: a broken
 * timestamp from the server shows as no time rather than failing the screen that draws it.
 */
function formatted(time: string, format: (date: Date) => string): string {
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? "" : format(date);
}

function sameLocalDay(a: Date, b: Date): boolean {
  return (
    a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate()
  );
}

/** The list's time: the time today, the weekday within six days, else day and month. */
export function formatListTime(time: string, now: Date = new Date()): string {
  return formatted(time, (date) => {
    if (sameLocalDay(date, now)) return formatter(HOUR_MINUTE).format(date);
    if (now.getTime() - date.getTime() < RECENT_DAYS * DAY_MS) {
      return formatter({ weekday: "short" }).format(date);
    }
    return formatter({ day: "numeric", month: "short" }).format(date);
  });
}

/** Hour and minute. */
export function formatTime(time: string): string {
  return formatted(time, (date) => formatter(HOUR_MINUTE).format(date));
}

/** Day, short month, hour and minute. */
export function formatDateTime(time: string): string {
  return formatted(time, (date) => formatter({ day: "numeric", month: "short", ...HOUR_MINUTE }).format(date));
}

/** Long weekday, day and long month: the day separator of a conversation. */
export function formatDay(time: string): string {
  return formatted(time, (date) => formatter({ weekday: "long", day: "numeric", month: "long" }).format(date));
}

const UNITS: readonly [Intl.RelativeTimeFormatUnit, number][] = [
  ["year", 31_536_000],
  ["month", 2_592_000],
  ["day", 86_400],
  ["hour", 3_600],
  ["minute", 60],
];

/** How far a time lies from now in words ("2 hours ago", "yesterday", "this minute"). */
export function formatRelative(time: string, now: Date = new Date()): string {
  const words = new Intl.RelativeTimeFormat(currentLanguage(), { numeric: "auto" });
  const seconds = Math.round((new Date(time).getTime() - now.getTime()) / 1000);
  for (const [unit, length] of UNITS) {
    if (length <= Math.abs(seconds)) return words.format(Math.trunc(seconds / length), unit);
  }
  return words.format(0, "minute");
}
