import { invokeCommand } from "../bridge";

/** Whether the program starts hidden at login. */
export function isAutostartEnabled(): Promise<boolean> {
  return invokeCommand<boolean>("shell:autostart_is_enabled");
}

export function enableAutostart(): Promise<void> {
  return invokeCommand<null>("shell:autostart_enable").then(() => undefined);
}

export function disableAutostart(): Promise<void> {
  return invokeCommand<null>("shell:autostart_disable").then(() => undefined);
}
