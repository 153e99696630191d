import { cn } from "../lib/cn";

type Props<T extends string> = {
  label: string;
  value: T;
  options: readonly { value: T; label: string }[];
  onChange: (value: T) => void;
  id?: string;
};

/** A row of mutually exclusive options, the chosen one raised. */
export function SegmentedChoice<T extends string>({ label, value, options, onChange, id }: Props<T>) {
  return (
    <div
      id={id}
      role="radiogroup"
      aria-label={label}
      className="inline-flex shrink-0 rounded-lg bg-muted p-0.5"
    >
      {options.map((option) => {
        const checked = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            role="radio"
            aria-checked={checked}
            onClick={() => onChange(option.value)}
            className={cn(
              "cursor-pointer rounded-md px-2.5 py-1 text-[0.8125rem] font-medium outline-none",
              "transition-colors focus-visible:ring-[3px] focus-visible:ring-ring/50",
              checked
                ? "bg-card text-foreground shadow-xs"
                : "text-muted-foreground hover:text-foreground",
            )}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
