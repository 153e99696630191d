import { useSyncExternalStore } from "react";
import { readStored, writeStored } from "../storage/localStorage";

export type Preferences = {
  /** A desktop notification for every text a phone receives. */
  notify: boolean;
  /** The notification shows the text itself (only while `notify` is on). */
  notifyShowsText: boolean;
  /** Closing the window hides it to the tray instead of quitting. */
  closeToTray: boolean;
  /** The e-mail of the last successful sign-in. */
  lastEmail: string;
};

export const PREFERENCES_KEY = "kestrelin-prefs";

export const defaultPreferences: Readonly<Preferences> = Object.freeze({
  notify: true,
  notifyShowsText: true,
  closeToTray: true,
  lastEmail: "",
});

type Listener = () => void;

// Stored members are laid over the defaults as they are, whatever their type; members this
// version does not know stay in the record so that they are written back unchanged.
function loadPreferences(): Preferences {
  try {
    const stored: unknown = JSON.parse(readStored(PREFERENCES_KEY) ?? "{}");
    if (typeof stored !== "object" || stored === null || Array.isArray(stored)) {
      return defaultPreferences;
    }
    return Object.freeze({ ...defaultPreferences, ...stored });
  } catch {
    return defaultPreferences;
  }
}

// Read once when the UI starts; from then on memory is the source of truth.
let current: Preferences = loadPreferences();

// One entry per subscription, so the same function subscribed twice is two listeners.
const subscriptions = new Set<{ listener: Listener }>();

/** The current record; the same object until the next change. */
export function getPreferences(): Preferences {
  return current;
}

/** Replaces the given members, stores the record and tells every listener. */
export function updatePreferences(changes: Partial<Preferences>): void {
  current = Object.freeze({ ...current, ...changes });
  writeStored(PREFERENCES_KEY, JSON.stringify(current));
  for (const entry of [...subscriptions]) entry.listener();
}

/** Calls `listener` after every change, in subscription order; yields the unsubscriber. */
export function subscribePreferences(listener: Listener): () => void {
  const entry = { listener };
  subscriptions.add(entry);
  return () => {
    subscriptions.delete(entry);
  };
}

/** The current record; the component is drawn again after every change. */
export function usePreferences(): Preferences {
  return useSyncExternalStore(subscribePreferences, getPreferences, getPreferences);
}
