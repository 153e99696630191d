/**
 * Unsent drafts by key, outside any component, so a draft outlives the box that shows it. Each
 * draft is replaced, never changed in place, so a reader can compare drafts by identity.
 */
export class DraftStore<Draft> {
  private readonly drafts = new Map<string, Draft>();
  private readonly listeners = new Set<() => void>();

  constructor(private readonly empty: Draft) {}

  get(key: string): Draft {
    return this.drafts.get(key) ?? this.empty;
  }

  set(key: string, draft: Draft): void {
    if (draft === this.get(key)) return;
    this.drafts.set(key, draft);
    this.tell();
  }

  /** Puts `next` in place of `draft`, but only while `key` still holds it: newer typing stays. */
  replaceIfUnchanged(key: string, draft: Draft, next: Draft): void {
    if (this.get(key) !== draft) return;
    this.set(key, next);
  }

  /** Puts the empty draft back, but only while `key` still holds `draft`: newer typing stays. */
  clearIfUnchanged(key: string, draft: Draft): void {
    if (this.drafts.get(key) !== draft) return;
    this.drafts.delete(key);
    this.tell();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private tell(): void {
    for (const listener of this.listeners) listener();
  }
}
