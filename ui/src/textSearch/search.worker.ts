// The text search's own thread: the loaded texts are folded and searched here, never on the
// thread that draws the window and takes the keys.
import type { ToSearch } from "./protocol";
import { createSearcher } from "./searcher";

const scope = self as unknown as {
  postMessage(message: unknown): void;
  onmessage: ((event: MessageEvent<ToSearch>) => void) | null;
};

// A message on a channel of its own lets waiting requests in sooner than a timer would.
const channel = new MessageChannel();
const waiting: (() => void)[] = [];
channel.port1.onmessage = () => waiting.shift()?.();
function pause(): Promise<void> {
  return new Promise((resume) => {
    waiting.push(resume);
    channel.port2.postMessage(null);
  });
}

const handle = createSearcher((message) => scope.postMessage(message), pause);
scope.onmessage = (event) => handle(event.data);
