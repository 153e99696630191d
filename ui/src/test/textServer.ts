import type { Message, MessagesPage } from "../conversations/types";
import { text } from "./messages";

/**
 * The server's "/messages" as the paged queries read it: texts newest first, cut into pages by
 * the request's page and limit, optionally for one number. New texts go in front, so the list
 * moves under a reader who pages. `hold` keeps every answer back until `release`.
 */
export function textServer() {
  const texts: Message[] = [];
  let held: Promise<void> | null = null;
  let release = () => {};
  const server = {
    texts,
    requests: [] as string[],
    /** How long each answer takes, on the test's clock. */
    latencyMs: 0,
    /** Adds `count` texts for `phoneNumber`, each newer than the ones before; gives the last. */
    add(count = 1, fields: Partial<Message> = {}): Message {
      for (let i = 0; i < count; i += 1) texts.unshift(text(fields));
      return texts[0] as Message;
    },
    hold() {
      held = new Promise((resolve) => (release = resolve));
    },
    release() {
      held = null;
      release();
    },
    async request(method: string, path: string): Promise<unknown> {
      server.requests.push(`${method} ${path}`);
      const gate = held;
      if (server.latencyMs > 0) await new Promise((resolve) => setTimeout(resolve, server.latencyMs));
      await gate;
      const query = new URLSearchParams(path.split("?")[1] ?? "");
      const page = Number(query.get("page"));
      const limit = Number(query.get("limit"));
      const number = query.get("phoneNumber");
      // The list is read when the answer leaves, as a real server's would be.
      const listed = number === null ? texts : texts.filter((m) => m.phoneNumber === number);
      const answer: MessagesPage = {
        data: listed.slice((page - 1) * limit, page * limit),
        hasMore: listed.length > page * limit,
        page,
      };
      return answer;
    },
  };
  return server;
}
