import { useTranslation } from "react-i18next";
import type { Phone } from "./api/phones";
import { formatRelative } from "../conversations/dates";
import { cn } from "../lib/cn";
import { phoneConditions } from "./conditions";

/** Joins the conditions of one phone: a middle dot with a space on each side. */
const SEPARATOR = " · ";

/** One linked phone: whether it is connected, when it was last seen, and what limits it. */
export function PhoneRow({ phone }: { phone: Phone }) {
  const { t } = useTranslation();
  const state = phone.isOnline
    ? t("phones.online")
    : phone.lastSeenAt
      ? t("phones.lastSeen", { when: formatRelative(phone.lastSeenAt) })
      : t("phones.neverSeen");
  const conditions = phoneConditions(phone).map((key) => t(key));

  return (
    <li data-testid="phone-row" data-phone-id={phone.id} className="flex items-start gap-2.5 px-4 py-2">
      <span
        aria-hidden
        data-testid="phone-dot"
        data-online={phone.isOnline}
        className={cn(
          "mt-1.5 size-2 shrink-0 rounded-full",
          phone.isOnline ? "bg-success" : "bg-muted-foreground/40",
        )}
      />
      <div className="min-w-0 flex-1">
        <div className="flex min-w-0 items-center gap-1.5">
          <span data-testid="phone-name" className="truncate text-sm font-medium" title={phone.name}>
            {phone.name}
          </span>
          {phone.isDefault && (
            <span className="shrink-0 rounded-sm bg-accent px-1.5 py-px text-[0.6875rem] font-medium text-accent-foreground">
              {t("phones.default")}
            </span>
          )}
        </div>
        <p data-testid="phone-state" className="text-xs text-muted-foreground">
          {state}
        </p>
        {conditions.length > 0 && (
          <p data-testid="phone-conditions" className="text-xs text-warning">
            {conditions.join(SEPARATOR)}
          </p>
        )}
      </div>
    </li>
  );
}
