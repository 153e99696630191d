import { useTranslation } from "react-i18next";
import { BrandMark } from "../brand/BrandMark";
import { Button } from "../components/ui/button";
import { assertNever } from "../lib/assertNever";
import { MessagingScreen } from "../messaging/MessagingScreen";
import { useSession } from "../session/SessionProvider";
import { SignInScreen } from "../signin/SignInScreen";

/** What the user sees: the session's status decides the screen. */
export function StartScreen() {
  const { status } = useSession();
  switch (status) {
    case "signed-in":
      return <MessagingScreen />;
    case "signed-out":
      return <SignInScreen />;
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
  return (
    <main
      data-screen={status}
      className="flex h-full flex-col items-center justify-center gap-6 overflow-y-auto p-6 text-center">
      <BrandMark size="large" />
      <StatusText status={status} />
    </main>
  );
}

function StatusText({ status }: { status: WaitingStatus }) {
  const { t } = useTranslation();
  const { problem, retry } = useSession();
  switch (status) {
    case "starting":
      return (
        <p role="status" className="text-muted-foreground">
          {t("start.loading")}
        </p>
      );
    case "unreachable":
      return (
        <div className="flex max-w-md flex-col items-center gap-2">
          <p className="font-medium">{t("start.unreachableTitle")}</p>
          <p className="text-sm text-muted-foreground">{t("start.unreachableText")}</p>
          <Button variant="outline" className="mt-3" onClick={retry}>
            {t("common.tryAgain")}
          </Button>
        </div>
      );
    case "broken":
      return (
        <div className="flex max-w-md flex-col items-center gap-2">
          <p className="font-medium">{t("start.brokenTitle")}</p>
          <p className="text-sm break-words text-muted-foreground">{problem}</p>
        </div>
      );
    default:
      return assertNever(status);
  }
}
