import type { ComponentProps } from "react";
import { cn } from "../../lib/cn";

/** A field's caption; tie it to its control with `htmlFor`. */
export function Label({ className, ...props }: ComponentProps<"label">) {
  return (
    <label
      className={cn("text-sm leading-none font-medium select-none", className)}
      {...props}
    />
  );
}
