import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Button } from "../components/ui/button";
import { isNativeShell } from "../shell/bridge";
import { forgetContacts, importContacts, importedContactCount, onContactsChanged } from "../shell/contacts";

/**
 * The settings' contacts section: where names come from, the import of a vCard file exported
 * from the phone, and forgetting what was imported.
 */
export function ContactsSettings() {
  const { t } = useTranslation();
  const [count, setCount] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let ended = false;
    let stop: (() => void) | undefined;
    const read = () =>
      importedContactCount().then(
        (n) => !ended && setCount(n),
        () => {},
      );
    void read();
    void onContactsChanged(() => void read()).then((unlisten) => {
      if (ended) unlisten();
      else stop = unlisten;
    });
    return () => {
      ended = true;
      stop?.();
    };
  }, []);

  if (!isNativeShell) return null;

  const runImport = async () => {
    setBusy(true);
    try {
      const result = await importContacts(t("contacts.chooseFile"));
      if (result === null) return;
      setCount(result.imported);
      if (result.skipped > 0) toast.warning(t("contacts.importedSkipped", result));
      else toast.success(t("contacts.importedAll", result));
    } catch {
      toast.error(t("contacts.importFailed"));
    } finally {
      setBusy(false);
    }
  };

  const runForget = async () => {
    setBusy(true);
    try {
      await forgetContacts();
      setCount(0);
      toast.success(t("contacts.forgotten"));
    } catch {
      toast.error(t("contacts.forgetFailed"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section data-setting="settings-contacts" aria-labelledby="settings-contacts-title" className="flex flex-col gap-2">
      <h3 id="settings-contacts-title" className="text-sm leading-none font-medium">
        {t("contacts.title")}
      </h3>
      <p className="text-xs text-muted-foreground">{t("contacts.text")}</p>
      <div className="flex flex-wrap items-center gap-2">
        <Button
          variant="outline"
          size="sm"
          data-testid="contacts-import"
          disabled={busy}
          onClick={() => void runImport()}
        >
          {t("contacts.import")}
        </Button>
        <Button
          variant="outline"
          size="sm"
          data-testid="contacts-forget"
          disabled={busy || !count}
          onClick={() => void runForget()}
        >
          {t("contacts.forget")}
        </Button>
        {count !== null && count > 0 && (
          <span data-testid="contacts-imported" className="text-xs text-muted-foreground">
            {t("contacts.importedCount", { count })}
          </span>
        )}
      </div>
    </section>
  );
}
