import { useTranslation } from "react-i18next";
import type { Phone } from "../phones/api/phones";
import { cn } from "../lib/cn";

type Props = {
  id: string;
  candidates: readonly Phone[];
  sender: Phone | undefined;
  onPick(id: string): void;
  disabled?: boolean;
  className?: string;
};

/** A drop-down list of the phones that can send: each phone's name and whether it is connected. */
export function SenderPicker({ id, candidates, sender, onPick, disabled, className }: Props) {
  const { t } = useTranslation();
  return (
    <select
      id={id}
      data-testid="sender-picker"
      value={sender?.id ?? ""}
      disabled={disabled}
      onChange={(event) => onPick(event.target.value)}
      className={cn(
        "cursor-pointer rounded-md border border-input bg-background text-foreground outline-none",
        "focus-visible:border-ring focus-visible:ring-2 focus-visible:ring-ring disabled:opacity-60",
        className,
      )}
    >
      {candidates.map((phone) => (
        <option key={phone.id} value={phone.id}>
          {`${phone.name} · ${t(phone.isOnline ? "phones.online" : "phones.offline")}`}
        </option>
      ))}
    </select>
  );
}
