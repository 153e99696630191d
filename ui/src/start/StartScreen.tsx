import { useTranslation } from "react-i18next";
import type { ReactNode } from "react";
import { BrandMark } from "../brand/BrandMark";
import { useSession } from "../session/SessionProvider";

type Props = {
  /** The screen for a usable session. */
  signedIn: ReactNode;
  /** The screen for no session. */
  signedOut: ReactNode;
};

/** What the user sees first: the session's status decides the screen. */
export function StartScreen({ signedIn, signedOut }: Props) {
  const { t } = useTranslation();
  const { status, problem, retry } = useSession();
  if (status === "signed-in") return <>{signedIn}</>;
  if (status === "signed-out") return <>{signedOut}</>;
  return (
    <main className="flex h-full flex-col items-center justify-center gap-4 p-6 text-center">
      <BrandMark size="large" />
      {status === "starting" && <p className="text-muted-foreground">{t("start.loading")}</p>}
      {status === "unreachable" && (
        <>
          <p className="font-medium">{t("start.unreachableTitle")}</p>
          <p className="max-w-md text-muted-foreground">{t("start.unreachableText")}</p>
          <button
            type="button"
            onClick={retry}
            className="rounded-md border border-input bg-background px-4 py-2 text-sm font-medium hover:bg-accent hover:text-accent-foreground focus-visible:outline-2 focus-visible:outline-ring"
          >
            {t("common.tryAgain")}
          </button>
        </>
      )}
      {status === "broken" && (
        <>
          <p className="font-medium">{t("start.brokenTitle")}</p>
          <p className="max-w-md text-muted-foreground">{problem}</p>
        </>
      )}
    </main>
  );
}
