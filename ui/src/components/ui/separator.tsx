import { cn } from "../../lib/cn";

/** A thin horizontal rule between groups. */
export function Separator({ className }: { className?: string }) {
  return <div role="separator" className={cn("h-px shrink-0 bg-border", className)} />;
}
