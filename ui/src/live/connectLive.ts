import type { ServerInfo } from "../session/serverInfo";
import { createLiveClient, type LiveClient } from "./client";
import { ConnectionClosed, SendError } from "./sendError";
import type { LiveConnection, LiveHandlers, TokenSource } from "./types";

export type LiveSources = {
  serverInfo(): Promise<ServerInfo>;
  token: TokenSource;
  /** Builds the client; replaceable in tests. */
  createClient?: (url: string, token: TokenSource, handlers: LiveHandlers) => LiveClient;
};

/**
 * Opens the live connection in the background: reads the server description, then starts the
 * client. The handle is usable at once; `send` waits for the client.
 */
export function connectLive(handlers: LiveHandlers, sources: LiveSources): LiveConnection {
  const create = sources.createClient ?? createLiveClient;
  let closed = false;
  let client: LiveClient | null = null;

  const ready: Promise<LiveClient | null> = sources.serverInfo().then(
    (info) => {
      if (closed) return null;
      client = create(info.socketUrl, sources.token, handlers);
      return client;
    },
    // The description cannot fail inside the shell; without it there is nothing to connect to.
    () => null,
  );

  return {
    async send(request) {
      const live = await ready;
      if (live) return live.send(request);
      throw closed ? new ConnectionClosed() : new SendError("not-connected");
    },
    close() {
      closed = true;
      client?.close();
    },
  };
}
