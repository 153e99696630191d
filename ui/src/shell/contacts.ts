// Typed requests to the native contacts component. None of them carries `lang`; outside the
// native shell each yields its fixed default. Contact data never leaves the computer: these go
// to the native side only, never to the service's server.
import { invokeCommand, isNativeShell } from "./bridge";

/** A contact's number, suggested while a name is typed. */
export type ContactSuggestion = { name: string; number: string };

/** How an import went: the entries kept and the broken ones left out. */
export type ImportResult = { imported: number; skipped: number };

/** The names of those numbers that belong to a contact; other numbers are left out. */
export async function lookupContactNames(numbers: readonly string[]): Promise<Record<string, string>> {
  if (!isNativeShell || numbers.length === 0) return {};
  return invokeCommand<Record<string, string>>("contacts_lookup", { numbers });
}

/** The numbers of the contacts whose name matches the typed text. */
export async function searchContacts(query: string): Promise<ContactSuggestion[]> {
  if (!isNativeShell) return [];
  return invokeCommand<ContactSuggestion[]>("contacts_search", { query });
}

/** How many imported contacts the program keeps. */
export async function importedContactCount(): Promise<number> {
  if (!isNativeShell) return 0;
  const status = await invokeCommand<{ imported: number }>("contacts_status");
  return status.imported;
}

/**
 * Lets the user pick a vCard file in the desktop's file chooser (titled `title`) and replaces
 * the imported contacts with it. Null when the user cancelled; rejects with the failure's text.
 */
export async function importContacts(title: string): Promise<ImportResult | null> {
  if (!isNativeShell) return null;
  return invokeCommand<ImportResult | null>("contacts_import", { title });
}

/** Removes the imported contacts. */
export async function forgetContacts(): Promise<void> {
  if (!isNativeShell) return;
  await invokeCommand("contacts_forget");
}

/** Calls `listener` whenever the names may have changed; yields the unsubscriber. */
export async function onContactsChanged(listener: () => void): Promise<() => void> {
  if (!isNativeShell) return () => {};
  const { listenEvent } = await import("./services/events");
  return listenEvent("contacts-changed", () => listener());
}
