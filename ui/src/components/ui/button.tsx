import type { ComponentProps } from "react";
import { cn } from "../../lib/cn";

export type ButtonVariant = "default" | "outline" | "ghost" | "link";
export type ButtonSize = "default" | "sm" | "icon";

const base =
  "inline-flex shrink-0 cursor-pointer items-center justify-center gap-2 rounded-md text-sm " +
  "font-medium whitespace-nowrap transition-[color,background-color,box-shadow] outline-none " +
  "focus-visible:ring-2 focus-visible:ring-ring disabled:pointer-events-none " +
  "disabled:opacity-60 [&_svg]:pointer-events-none [&_svg]:size-4 [&_svg]:shrink-0";

const variants: Record<ButtonVariant, string> = {
  default: "bg-primary text-primary-foreground shadow-xs hover:bg-primary/90",
  outline:
    "border border-input bg-card shadow-xs hover:bg-accent hover:text-accent-foreground " +
    "focus-visible:border-ring",
  ghost: "hover:bg-accent hover:text-accent-foreground",
  link: "text-primary underline-offset-4 hover:underline focus-visible:underline",
};

const sizes: Record<ButtonSize, string> = {
  default: "h-9 px-4",
  sm: "h-8 px-3 text-[0.8125rem]",
  icon: "size-9",
};

export type ButtonProps = ComponentProps<"button"> & {
  variant?: ButtonVariant;
  size?: ButtonSize;
};

/** The one button of the UI, in the palette's variants. */
export function Button({
  variant = "default",
  size = "default",
  type = "button",
  className,
  ...props
}: ButtonProps) {
  // A link-styled button sits inside running text, so it takes no box of its own.
  const sizing = variant === "link" ? "h-auto rounded-sm p-0" : sizes[size];
  return (
    <button type={type} className={cn(base, variants[variant], sizing, className)} {...props} />
  );
}
