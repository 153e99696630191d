// The one module that touches the native shell's page surface. Everything else calls these
// typed functions.

type ShellEvent = { event: string; payload: unknown };

interface ShellSurface {
  readonly shell: true;
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): () => void;
}

declare global {
  interface Window {
    readonly __KESTRELIN__?: ShellSurface;
  }
}

function surface(): ShellSurface | undefined {
  return typeof window === "undefined" ? undefined : window.__KESTRELIN__;
}

/** True inside the native shell, false in an ordinary browser. Read once at start. */
export const isNativeShell: boolean = surface()?.shell === true;

/**
 * Calls one native command with its named arguments. Resolves with the command's JSON answer
 * or rejects with its JSON error value, unchanged.
 */
export function invokeCommand<T = unknown>(
  name: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const shell = surface();
  if (!shell) return Promise.reject(new Error("not running inside the Kestrelin shell"));
  return shell.invoke(name, args) as Promise<T>;
}

/** Registers a listener for a native event; gives the function that removes it. */
export function listenNative(event: string, handler: (payload: unknown) => void): () => void {
  const shell = surface();
  if (!shell) return () => {};
  return shell.listen(event, (e) => handler(e.payload));
}

/** Opens an address in the user's default browser. */
export async function openExternal(url: string): Promise<void> {
  if (!isNativeShell) {
    window.open(url, "_blank", "noopener");
    return;
  }
  const { openUrl } = await import("./services/opener");
  await openUrl(url);
}
