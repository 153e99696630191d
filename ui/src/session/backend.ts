import { isNativeShell } from "../shell/bridge";
import type { LiveConnection, LiveHandlers } from "../live/types";
import type { ServerInfo } from "./serverInfo";

/** What the UI needs from the native side. */
export interface Backend {
  readonly kind: "native";
  serverInfo(): Promise<ServerInfo>;
  login(email: string, password: string): Promise<void>;
  restore(): Promise<"signed-in" | "signed-out">;
  request<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
  logout(): Promise<void>;
  /** Opens the live connection in the background; the handle is usable at once. */
  connectLive(handlers: LiveHandlers): LiveConnection;
}

export const NOT_IN_SHELL_MESSAGE =
  "This page runs inside the Kestrelin desktop app. To work on the UI in a browser, start the " +
  "browser preview with sample data instead.";

/** Loads the adapter's script inside the shell; fails outside it. */
export async function loadBackend(): Promise<Backend> {
  if (!isNativeShell) throw new Error(NOT_IN_SHELL_MESSAGE);
  const { nativeBackend } = await import("./nativeBackend");
  return nativeBackend;
}
