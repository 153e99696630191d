import { ChevronDown, ChevronRight, Smartphone } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../components/ui/button";
import { usePhones } from "./api/phones";
import { APP_STORE_URL } from "../lib/links";
import { openExternal } from "../shell/bridge";
import { PhoneRow } from "./PhoneRow";
import { readPhonesOpen, storePhonesOpen } from "./openState";

function ignore(): void {}

/** The foot of the sidebar: every linked phone with its state, folded away on request. */
export function PhonesPanel() {
  const { t } = useTranslation();
  const [open, setOpen] = useState(readPhonesOpen);
  const phones = usePhones();
  const list = phones.data;

  function toggle() {
    const next = !open;
    setOpen(next);
    storePhonesOpen(next);
  }

  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <section data-testid="phones-panel" className="shrink-0 border-t border-sidebar-border">
      <button
        type="button"
        aria-expanded={open}
        aria-controls="phones-panel-body"
        data-testid="phones-toggle"
        onClick={toggle}
        className="flex w-full cursor-pointer items-center gap-2 px-4 py-2.5 text-left text-sm outline-none hover:bg-sidebar-accent focus-visible:ring-2 focus-visible:ring-sidebar-ring focus-visible:ring-inset"
      >
        <Smartphone aria-hidden className="size-4 shrink-0 text-muted-foreground" />
        <span className="font-semibold">{t("phones.title")}</span>
        {list && list.length > 0 && !phones.isError && (
          <span data-testid="phones-count" className="truncate text-xs text-muted-foreground">
            {t("phones.count", {
              online: list.filter((phone) => phone.isOnline === true).length,
              total: list.length,
            })}
          </span>
        )}
        <Chevron aria-hidden className="ml-auto size-4 shrink-0 text-muted-foreground" />
      </button>
      {open && (
        // The list scrolls on its own, so it takes the keyboard's focus to be scrolled by keys.
        <div
          id="phones-panel-body"
          role="region"
          aria-label={t("phones.title")}
          tabIndex={0}
          className="max-h-56 overflow-y-auto pb-2 outline-none focus-visible:ring-2 focus-visible:ring-sidebar-ring focus-visible:ring-inset"
        >
          {phones.isError && (
            <p role="alert" className="px-4 py-2 text-sm text-destructive">
              {t("errors.load")}
            </p>
          )}
          {list && list.length === 0 && (
            <div data-testid="phones-empty" className="flex flex-col items-start gap-1.5 px-4 py-2">
              <p className="text-sm font-medium">{t("phones.emptyTitle")}</p>
              <p className="text-xs text-muted-foreground">{t("phones.emptyText")}</p>
              <Button
                variant="outline"
                size="sm"
                className="mt-1"
                onClick={() => void openExternal(APP_STORE_URL).catch(ignore)}
              >
                {t("phones.getApp")}
              </Button>
            </div>
          )}
          {list && list.length > 0 && (
            <ul>
              {list.map((phone) => (
                <PhoneRow key={phone.id} phone={phone} />
              ))}
            </ul>
          )}
        </div>
      )}
    </section>
  );
}
