/** The message of an error object, or the text form of any other failure value. */
export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
