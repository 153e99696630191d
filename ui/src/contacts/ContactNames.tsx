import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { lookupContactNames, onContactsChanged } from "../shell/contacts";
import { NameStore } from "./nameStore";

const NamesContext = createContext<NameStore | null>(null);

/**
 * Holds the contacts' names for the signed-in screen. Mounted only while signed in, so every
 * name is forgotten at sign-out.
 */
export function ContactNamesProvider({ children }: { children: ReactNode }) {
  const [store] = useState(() => new NameStore(lookupContactNames));
  useEffect(() => {
    let stop: (() => void) | undefined;
    let ended = false;
    void onContactsChanged(() => store.refresh()).then((unlisten) => {
      if (ended) unlisten();
      else stop = unlisten;
    });
    return () => {
      ended = true;
      stop?.();
      store.clear();
    };
  }, [store]);
  return <NamesContext.Provider value={store}>{children}</NamesContext.Provider>;
}

const noStore = { subscribe: () => () => {}, version: 0 };

function useStoreVersion(store: NameStore | null): number {
  const source = store ?? noStore;
  return useSyncExternalStore(
    (listener) => source.subscribe(listener),
    () => source.version,
  );
}

/** The contact's name for a number, or undefined; asks for it the first time. */
export function useContactName(number: string): string | undefined {
  const store = useContext(NamesContext);
  useStoreVersion(store);
  useEffect(() => store?.want([number]), [store, number]);
  return store?.nameOf(number);
}

/**
 * A function from number to contact name for a list of numbers, asked for together; it changes
 * whenever a name does.
 */
export function useContactNames(numbers: readonly string[]): (number: string) => string | undefined {
  const store = useContext(NamesContext);
  const version = useStoreVersion(store);
  useEffect(() => store?.want(numbers), [store, numbers]);
  return useMemo(
    () => (number: string) => store?.nameOf(number),
    // A new function for every change of the names, so that memoised rows draw again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [store, version],
  );
}
