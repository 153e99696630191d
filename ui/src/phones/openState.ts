import { readStored, writeStored } from "../storage/localStorage";

export const PHONES_OPEN_KEY = "kestrelin-phones-open";

/** Open unless the stored value is "0"; unreadable storage counts as open. */
export function readPhonesOpen(): boolean {
  return readStored(PHONES_OPEN_KEY) !== "0";
}

export function storePhonesOpen(open: boolean): void {
  writeStored(PHONES_OPEN_KEY, open ? "1" : "0");
}
