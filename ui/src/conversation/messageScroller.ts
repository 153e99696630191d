/** Brings one text of the open conversation into view; false when the text is not loaded. */
export type ScrollToMessage = (id: string) => boolean;
