import { ChevronDown, LoaderCircle } from "lucide-react";
import { useEffect, useId, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { BrandMark } from "../brand/BrandMark";
import { Button } from "../components/ui/button";
import { Input } from "../components/ui/input";
import { Label } from "../components/ui/label";
import { currentLanguage, isLanguage, languageNames, setLanguage } from "../i18n";
import { DASHBOARD_URL } from "../lib/links";
import { getPreferences, updatePreferences } from "../preferences";
import { toApiError } from "../session/apiError";
import { useSession } from "../session/SessionProvider";
import { openExternal } from "../shell/bridge";

function ignore(): void {}

/** What the form says about a failed sign-in. */
function signInErrorText(failure: unknown, t: TFunction): string {
  const error = toApiError(failure);
  if (error.status === 429) return t("auth.tooManyAttempts");
  if (error.status === 0) return t("errors.network");
  // The server's own words, already in the language the request carried.
  return error.message;
}

// Stored preferences keep a member of the wrong type as it is; only text can fill the field.
function rememberedEmail(stored: unknown): string {
  return typeof stored === "string" ? stored : "";
}

/** The screen for signing in with the service account's e-mail and password. */
export function SignInScreen() {
  const { t } = useTranslation();
  const { signIn, server } = useSession();
  const [email, setEmail] = useState(() => rememberedEmail(getPreferences().lastEmail));
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const id = useId();
  const errorLine = useRef<HTMLParagraphElement>(null);

  // The submit button is disabled while busy, which drops the keyboard's focus: a failure puts
  // it on the reason, from where Tab leads on into the form.
  useEffect(() => {
    if (error) errorLine.current?.focus();
  }, [error]);

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const address = email.trim();
    setBusy(true);
    setError(null);
    try {
      await signIn(address, password);
      updatePreferences({ lastEmail: address });
    } catch (failure) {
      setError(signInErrorText(failure, t));
    } finally {
      setBusy(false);
    }
  }

  return (
    <div data-screen="signed-out" className="flex h-full flex-col">
      <header className="flex shrink-0 justify-end p-3">
        <div className="relative">
          <select
            aria-label={t("settings.language")}
            value={currentLanguage()}
            onChange={(event) => {
              if (isLanguage(event.target.value)) setLanguage(event.target.value);
            }}
            className="h-8 cursor-pointer appearance-none rounded-md border border-input bg-card py-0 pr-8 pl-3 font-sans text-sm text-card-foreground shadow-xs outline-none focus-visible:border-ring focus-visible:ring-2 focus-visible:ring-ring"
          >
            {languageNames.map(({ code, name }) => (
              <option key={code} value={code}>
                {name}
              </option>
            ))}
          </select>
          <ChevronDown
            aria-hidden="true"
            className="pointer-events-none absolute top-1/2 right-2.5 size-4 -translate-y-1/2 text-muted-foreground"
          />
        </div>
      </header>

      <main className="flex min-h-0 flex-1 flex-col overflow-y-auto px-6 pb-8">
        <div className="m-auto flex w-full max-w-sm flex-col gap-6">
          <div className="flex flex-col items-center gap-3 text-center">
            <BrandMark />
            <h1 className="text-2xl font-semibold tracking-tight">{t("auth.title")}</h1>
            <p className="text-sm text-balance text-muted-foreground">{t("auth.subtitle")}</p>
          </div>

          <form
            onSubmit={(event) => void submit(event)}
            className="flex flex-col gap-4 rounded-xl border border-border bg-card p-6 text-card-foreground shadow-sm"
          >
            {error && (
              <p
                ref={errorLine}
                role="alert"
                tabIndex={-1}
                className="rounded-md bg-destructive/10 px-3 py-2 text-sm text-destructive outline-none focus-visible:ring-2 focus-visible:ring-ring"
              >
                {error}
              </p>
            )}
            <div className="flex flex-col gap-2">
              <Label htmlFor={`${id}-email`}>{t("auth.email")}</Label>
              <Input
                id={`${id}-email`}
                name="email"
                type="email"
                autoComplete="email"
                required
                autoFocus
                value={email}
                onChange={(event) => setEmail(event.target.value)}
              />
            </div>
            {/* The link stands on the label's row but comes after the field in the document,
                so Tab goes from the e-mail straight to the password. */}
            <div className="grid grid-cols-[1fr_auto] items-center gap-x-2 gap-y-2">
              <Label htmlFor={`${id}-password`} className="col-start-1 row-start-1">
                {t("auth.password")}
              </Label>
              <Input
                id={`${id}-password`}
                name="password"
                type="password"
                autoComplete="current-password"
                required
                value={password}
                onChange={(event) => setPassword(event.target.value)}
                className="col-span-2 row-start-2"
              />
              <Button
                variant="link"
                className="col-start-2 row-start-1 text-xs"
                onClick={() => void openExternal(`${DASHBOARD_URL}/forgot-password`).catch(ignore)}
              >
                {t("auth.forgot")}
              </Button>
            </div>
            <Button type="submit" className="mt-1 w-full" disabled={busy} aria-busy={busy}>
              {busy && <LoaderCircle aria-hidden className="animate-spin" />}
              {busy ? t("auth.signingIn") : t("auth.signIn")}
            </Button>
          </form>

          <div className="flex flex-col items-center gap-3 text-center">
            <p className="text-sm text-muted-foreground">
              {t("auth.noAccount")}{" "}
              <Button
                variant="link"
                onClick={() => void openExternal(`${DASHBOARD_URL}/register`).catch(ignore)}
              >
                {t("auth.createAccount")}
              </Button>
            </p>
            <p className="text-xs text-balance text-muted-foreground">{t("auth.socialHint")}</p>
            {server && !server.isProduction && (
              // The warning colour reaches 4.5:1 only on large text; at 14 pt bold it needs 3:1.
              <p data-testid="test-server" className="text-[1.1875rem] font-bold break-words text-warning">
                {t("settings.testServer", { url: server.apiBase })}
              </p>
            )}
          </div>
        </div>
      </main>
    </div>
  );
}
