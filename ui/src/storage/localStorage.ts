// Local storage that never throws: the web view may have none, refuse access or be full.
// A failed read counts as no value; a failed write is skipped and the caller keeps its
// value in memory.

export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Not stored; the value still holds for this run.
  }
}
