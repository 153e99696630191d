import { Component, type ErrorInfo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "../lib/cn";
import { Button } from "./ui/button";

type Props = {
  /** Names the part in the page (data-part-failed) and in the console's report. */
  part: string;
  className?: string;
  children: ReactNode;
};

type State = { failed: boolean };

/**
 * Draws its children, or, when drawing them throws, a small notice in their place with a way to
 * try the part again or to reload the window: a failure in one part never blanks the window.
 */
export class ErrorBoundary extends Component<Props, State> {
  override state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    // The error's own words only: what it drew from may hold the user's texts.
    const what = error instanceof Error ? `${error.name}: ${error.message}` : "a non-error value";
    console.error(`kestrelin: the ${this.props.part} failed to draw (${what})`, info.componentStack ?? "");
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <FailedPart part={this.props.part} className={this.props.className} onRetry={() => this.setState({ failed: false })} />
    );
  }
}

function FailedPart({ part, className, onRetry }: { part: string; className?: string; onRetry(): void }) {
  const { t } = useTranslation();
  return (
    <div
      role="alert"
      data-part-failed={part}
      className={cn("flex flex-col items-center justify-center gap-2 p-4 text-center text-sm", className)}
    >
      <p className="text-destructive">{t("errors.view")}</p>
      <div className="flex gap-2">
        <Button variant="outline" size="sm" onClick={onRetry}>
          {t("common.tryAgain")}
        </Button>
        <Button variant="outline" size="sm" onClick={() => window.location.reload()}>
          {t("errors.reload")}
        </Button>
      </div>
    </div>
  );
}
