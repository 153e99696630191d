import { invokeCommand } from "../bridge";

/** Hands an address to the desktop's default browser; refused outside the allowed addresses. */
export function openUrl(url: string): Promise<void> {
  return invokeCommand<null>("shell:open_url", { url }).then(() => undefined);
}
