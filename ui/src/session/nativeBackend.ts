import { currentLanguage } from "../i18n";
import { connectLive } from "../live/connectLive";
import { invokeCommand } from "../shell/bridge";
import { toApiError } from "./apiError";
import type { Backend } from "./backend";
import type { ServerInfo } from "./serverInfo";

/** Calls a session command with the UI's language; failures become ApiError. */
export async function callSessionCommand<T>(
  name: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  try {
    return await invokeCommand<T>(name, { lang: currentLanguage(), ...args });
  } catch (failure) {
    throw toApiError(failure);
  }
}

let serverInfoAnswer: Promise<ServerInfo> | undefined;

export const nativeBackend: Backend = {
  kind: "native",
  serverInfo() {
    // Asked once per page load; the same promise, settled or not, serves every caller.
    if (!serverInfoAnswer) {
      performance.mark("kestrelin:server-info");
      serverInfoAnswer = invokeCommand<ServerInfo>("server_info");
    }
    return serverInfoAnswer;
  },
  async login(email, password) {
    await callSessionCommand("session_login", { email, password });
  },
  restore() {
    return callSessionCommand<"signed-in" | "signed-out">("session_restore");
  },
  request<T>(method: string, path: string, body?: unknown) {
    return callSessionCommand<T>("api_request", { method, path, body: body ?? null });
  },
  async logout() {
    await callSessionCommand("session_logout");
  },
  connectLive(handlers) {
    return connectLive(handlers, {
      serverInfo: () => nativeBackend.serverInfo(),
      token: (force) => callSessionCommand<string>("session_token", { force }),
    });
  },
};
