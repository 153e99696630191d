import { useTranslation } from "react-i18next";
import { Tooltip } from "../components/ui/tooltip";
import { cn } from "../lib/cn";
import { useLive } from "./LiveProvider";
import type { LiveState } from "./types";

const DOT: Record<LiveState, string> = {
  online: "bg-success",
  connecting: "bg-muted-foreground motion-safe:animate-pulse",
  offline: "bg-warning",
};

/** The live connection's state in the header: a coloured dot and a word. */
export function LiveStatusBadge() {
  const { t } = useTranslation();
  const { state } = useLive();
  const label =
    state === "online" ? t("live.online") : state === "connecting" ? t("live.connecting") : t("live.offline");
  // One element in every state, so the status region that assistive technology watches stays
  // in place and each change of state is announced once.
  return (
    <Tooltip content={state === "offline" ? t("live.offlineHint") : null}>
      <div
        role="status"
        aria-atomic="true"
        data-testid="live-status"
        data-state={state}
        tabIndex={state === "offline" ? 0 : undefined}
        className="flex items-center gap-1.5 rounded-full px-2 py-1 text-xs text-muted-foreground outline-none select-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        <span aria-hidden className={cn("size-2 shrink-0 rounded-full", DOT[state])} />
        {label}
      </div>
    </Tooltip>
  );
}
