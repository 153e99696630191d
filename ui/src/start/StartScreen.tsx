import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { BrandMark } from "../brand/BrandMark";
import { Button } from "../components/ui/button";
import { assertNever } from "../lib/assertNever";
import { onDemand } from "../lib/onDemand";
import { useSession } from "../session/SessionProvider";

// Each screen is a script of its own, loaded for the session's status: a start in the tray with a
// stored session never loads the sign-in screen, and the sign-in screen does not wait for the
// conversations' code.
const Messaging = onDemand(() => import("../messaging/MessagingScreen").then((m) => m.MessagingScreen));
const SignIn = onDemand(() => import("../signin/SignInScreen").then((m) => m.SignInScreen));

/** What the user sees: the session's status decides the screen. */
export function StartScreen() {
  const { status } = useSession();
  // Most starts restore a session: the conversations' code loads while the session comes back.
  useEffect(() => {
    if (status === "starting") void Messaging.preload();
  }, [status]);
  switch (status) {
    case "signed-in":
      return <Messaging.Component fallback={<StatusScreen status="starting" />} />;
    case "signed-out":
      return <SignIn.Component fallback={<StatusScreen status="starting" />} />;
    case "starting":
    case "unreachable":
    case "broken":
      return <StatusScreen status={status} />;
    default:
      return assertNever(status);
  }
}

type WaitingStatus = "starting" | "unreachable" | "broken";

/** The brand and a word on the status, while the conversations cannot be shown yet. */
function StatusScreen({ status }: { status: WaitingStatus }) {
  const { t } = useTranslation();
  const { retry } = useSession();
  // One live region for all three states: it stays in place while the status changes, so
  // assistive technology announces each new state once, as it comes.
  return (
    <main
      data-screen={status}
      className="flex h-full flex-col items-center justify-center gap-6 overflow-y-auto p-6 text-center">
      <BrandMark size="large" />
      <div className="flex max-w-md flex-col items-center gap-2">
        <div role="status" aria-atomic="true" className="flex flex-col items-center gap-2">
          <StatusText status={status} />
        </div>
        {status === "unreachable" && (
          <Button variant="outline" className="mt-3" onClick={retry}>
            {t("common.tryAgain")}
          </Button>
        )}
      </div>
    </main>
  );
}

function StatusText({ status }: { status: WaitingStatus }) {
  const { t } = useTranslation();
  const { problem } = useSession();
  switch (status) {
    case "starting":
      return <p className="text-muted-foreground">{t("start.loading")}</p>;
    case "unreachable":
      return (
        <>
          <h1 className="font-medium">{t("start.unreachableTitle")}</h1>
          <p className="text-sm text-muted-foreground">{t("start.unreachableText")}</p>
        </>
      );
    case "broken":
      return (
        <>
          <h1 className="font-medium">{t("start.brokenTitle")}</h1>
          <p className="text-sm break-words text-muted-foreground">{problem}</p>
        </>
      );
    default:
      return assertNever(status);
  }
}
