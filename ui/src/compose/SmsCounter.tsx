import { useTranslation } from "react-i18next";
import { cn } from "../lib/cn";
import { countSms } from "./smsCount";

type Props = {
  text: string;
  /** What stands in for the counter while the text is empty. */
  emptyKey: "compose.enterHint" | "compose.costHint";
  className?: string;
};

/** How many characters and SMS the text takes, announced politely as it changes. */
export function SmsCounter({ text, emptyKey, className }: Props) {
  const { t } = useTranslation();
  const { units, parts } = countSms(text);
  return (
    <span aria-live="polite" data-testid="sms-counter" className={cn("text-xs text-muted-foreground tabular-nums", className)}>
      {text === "" ? t(emptyKey) : t("compose.counter", { count: parts, chars: units })}
    </span>
  );
}
