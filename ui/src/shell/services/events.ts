import { listenNative } from "../bridge";

/** The events the native side sends, with their payloads. */
export type NativeEvents = {
  "update-ready": string;
};

export function listenEvent<K extends keyof NativeEvents>(
  event: K,
  handler: (payload: NativeEvents[K]) => void,
): () => void {
  return listenNative(event, (payload) => handler(payload as NativeEvents[K]));
}
