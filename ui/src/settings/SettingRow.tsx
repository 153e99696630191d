import type { ReactNode } from "react";
import { Label } from "../components/ui/label";
import { cn } from "../lib/cn";

type Props = {
  /** The control's id; the title is its label. */
  id: string;
  title: string;
  description?: string;
  /** A remark on how the setting works here, under the description. */
  note?: string;
  control: ReactNode;
};

/** One setting: its title and explanation at the left, its control at the right. */
export function SettingRow({ id, title, description, note, control }: Props) {
  return (
    <div
      data-setting={id}
      className={cn("flex justify-between gap-4", description ? "items-start" : "items-center")}
    >
      <div className="flex min-w-0 flex-col gap-1">
        <Label id={`${id}-title`} htmlFor={id}>
          {title}
        </Label>
        {description && <p className="text-xs text-muted-foreground">{description}</p>}
        {note && (
          <p role="note" className="text-xs text-muted-foreground">
            {note}
          </p>
        )}
      </div>
      {control}
    </div>
  );
}
