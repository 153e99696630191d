import { RadioGroup } from "radix-ui";
import { cn } from "../lib/cn";

type Props<T extends string> = {
  label: string;
  value: T;
  options: readonly { value: T; label: string }[];
  onChange: (value: T) => void;
  id?: string;
};

/**
 * A row of mutually exclusive options, the chosen one raised. As a radio group it is one stop
 * for Tab, and the arrow keys move between the options and choose them.
 */
export function SegmentedChoice<T extends string>({ label, value, options, onChange, id }: Props<T>) {
  return (
    <RadioGroup.Root
      id={id}
      aria-label={label}
      orientation="horizontal"
      value={value}
      onValueChange={(next) => {
        const option = options.find((candidate) => candidate.value === next);
        if (option) onChange(option.value);
      }}
      className="inline-flex shrink-0 rounded-lg bg-muted p-0.5"
    >
      {options.map((option) => (
        <RadioGroup.Item
          key={option.value}
          value={option.value}
          className={cn(
            "cursor-pointer rounded-md px-2.5 py-1 text-[0.8125rem] font-medium outline-none",
            "transition-colors focus-visible:ring-2 focus-visible:ring-ring",
            "text-muted-foreground hover:text-foreground",
            "data-[state=checked]:bg-card data-[state=checked]:text-foreground data-[state=checked]:shadow-xs",
          )}
        >
          {option.label}
        </RadioGroup.Item>
      ))}
    </RadioGroup.Root>
  );
}
