import { Dialog } from "radix-ui";
import { X } from "lucide-react";
import { useEffect, useRef, type ComponentProps, type ReactNode, type RefObject } from "react";
import { cn } from "../../lib/cn";
import { screenOpener } from "./focusReturn";
import { ScreenInert } from "./ScreenInert";

export const DialogRoot = Dialog.Root;
export const DialogClose = Dialog.Close;

type ContentProps = ComponentProps<typeof Dialog.Content> & {
  title: ReactNode;
  description?: ReactNode;
  /** The description is there for assistive technology only, not drawn. */
  descriptionHidden?: boolean;
  /** The label of the close button in the corner. */
  closeLabel: string;
  /** The widest the panel grows: 28 rem (md) or 32 rem (lg). */
  maxWidth?: "md" | "lg";
};

// Whole class names, so that the style sheet's generator finds them. A second max-width class
// from the caller would not override the first: the style sheet orders them, not the markup.
const maxWidths = { md: "max-w-md", lg: "max-w-lg" } as const;

/**
 * Notes, as the dialog opens, where the keyboard was on the screen. A field that takes the focus
 * on its own as it is drawn has already moved it by then, so the place is the screen's last one.
 */
function RememberOpener({ intoRef }: { intoRef: RefObject<HTMLElement | null> }) {
  useEffect(() => {
    intoRef.current = screenOpener();
  }, [intoRef]);
  return null;
}

/** A modal panel centred over a dimmed page, with its title, description and a close button. */
export function DialogContent({
  title,
  description,
  descriptionHidden = false,
  closeLabel,
  maxWidth = "md",
  className,
  children,
  onCloseAutoFocus,
  ...props
}: ContentProps) {
  // The dialogs open from buttons, menu items and shortcuts rather than from a trigger of their
  // own, so the library has nothing to give the focus back to: closing returns it to the opener.
  const opener = useRef<HTMLElement | null>(null);
  return (
    <Dialog.Portal>
      <Dialog.Overlay className="fixed inset-0 z-40 bg-black/40" />
      <Dialog.Content
        className={cn(
          "fixed top-1/2 left-1/2 z-50 flex max-h-[calc(100%-2rem)] w-[calc(100%-2rem)] -translate-x-1/2 -translate-y-1/2 flex-col gap-4",
          "overflow-y-auto rounded-xl border border-border bg-popover p-5 text-popover-foreground shadow-xl outline-none",
          "motion-safe:data-[state=open]:animate-pop-in",
          maxWidths[maxWidth],
          className,
        )}
        {...(description === undefined ? { "aria-describedby": undefined } : {})}
        onCloseAutoFocus={(event) => {
          onCloseAutoFocus?.(event);
          if (event.defaultPrevented) return;
          event.preventDefault();
          const target = opener.current;
          opener.current = null;
          if (target?.isConnected) target.focus({ preventScroll: true });
        }}
        {...props}
      >
        <div className="flex flex-col gap-1 pr-8">
          <Dialog.Title className="text-lg font-semibold">{title}</Dialog.Title>
          {description !== undefined && (
            <Dialog.Description
              className={descriptionHidden ? "sr-only" : "text-sm text-muted-foreground"}
            >
              {description}
            </Dialog.Description>
          )}
        </div>
        <RememberOpener intoRef={opener} />
        <ScreenInert />
        {children}
        <Dialog.Close
          aria-label={closeLabel}
          className="absolute top-4 right-4 inline-flex size-7 cursor-pointer items-center justify-center rounded-md text-muted-foreground outline-none hover:bg-accent hover:text-accent-foreground focus-visible:ring-2 focus-visible:ring-ring"
        >
          <X aria-hidden className="size-4" />
        </Dialog.Close>
      </Dialog.Content>
    </Dialog.Portal>
  );
}
