import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import "../i18n";
import { ErrorBoundary } from "./ErrorBoundary";

let broken = true;
function Part() {
  if (broken) throw new TypeError("cannot read 'first' of a number");
  return <p>drawn</p>;
}

describe("ErrorBoundary", () => {
  it("puts a notice with a retry and a reload in place of a part that fails to draw, and keeps the rest", async () => {
    const report = vi.spyOn(console, "error").mockImplementation(() => {});
    const reload = vi.fn();
    vi.stubGlobal("location", { ...window.location, reload });
    render(
      <div>
        <p>the rest</p>
        <ErrorBoundary part="list">
          <Part />
        </ErrorBoundary>
      </div>,
    );
    const notice = await screen.findByRole("alert");
    expect(notice).toHaveAttribute("data-part-failed", "list");
    expect(notice).toHaveTextContent("Something went wrong while drawing this part of the window.");
    expect(screen.getByText("the rest")).toBeInTheDocument();
    expect(report.mock.calls.some((call) => String(call[0]).includes("the list failed to draw"))).toBe(true);

    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Reload" }));
    expect(reload).toHaveBeenCalledOnce();

    broken = false;
    await user.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("drawn")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    vi.unstubAllGlobals();
    report.mockRestore();
  });
});
