import { useState } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "../lib/cn";
import { countSms } from "./smsCount";

type Props = {
  text: string;
  /** What stands in for the counter while the text is empty. */
  emptyKey: "compose.enterHint" | "compose.costHint";
  className?: string;
};

/**
 * How many characters and SMS the text takes. The line changes with every keystroke; what is
 * announced, politely, is the line as it stands when the number of SMS changes, so a screen
 * reader says it once for each new SMS instead of after every character.
 */
export function SmsCounter({ text, emptyKey, className }: Props) {
  const { t } = useTranslation();
  const { units, parts } = countSms(text);
  const line = text === "" ? t(emptyKey) : t("compose.counter", { count: parts, chars: units });
  const [announced, setAnnounced] = useState({ parts, line: "" });
  if (announced.parts !== parts) setAnnounced({ parts, line: parts === 0 ? "" : line });
  return (
    <span data-testid="sms-counter" className={cn("text-xs text-muted-foreground tabular-nums", className)}>
      <span>{line}</span>
      <span role="status" className="sr-only">
        {announced.line}
      </span>
    </span>
  );
}
