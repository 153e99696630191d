import { Tooltip as TooltipPrimitive } from "radix-ui";
import type { ReactElement, ReactNode } from "react";

type Props = {
  /** What the tooltip says; with none, the element keeps its place in the tree but shows no tooltip. */
  content: ReactNode;
  /** The element it describes; it must take a ref and forward its props. */
  children: ReactElement;
  side?: "top" | "right" | "bottom" | "left";
};

/** A short label shown beside its element on hover and keyboard focus. */
export function Tooltip({ content, children, side = "bottom" }: Props) {
  return (
    <TooltipPrimitive.Root>
      <TooltipPrimitive.Trigger asChild>{children}</TooltipPrimitive.Trigger>
      {content !== null && content !== undefined && content !== "" && (
      <TooltipPrimitive.Portal>
        <TooltipPrimitive.Content
          side={side}
          sideOffset={6}
          className="z-50 rounded-md bg-foreground px-2 py-1 text-xs text-background shadow-md select-none motion-safe:animate-pop-in"
        >
          {content}
        </TooltipPrimitive.Content>
      </TooltipPrimitive.Portal>
      )}
    </TooltipPrimitive.Root>
  );
}
