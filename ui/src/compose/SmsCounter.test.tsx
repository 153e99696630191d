import { render, screen } from "@testing-library/react";
import "../i18n";
import { SmsCounter } from "./SmsCounter";

describe("SmsCounter", () => {
  it("shows every keystroke but announces the line only when the number of SMS changes", () => {
    const { rerender } = render(<SmsCounter text="" emptyKey="compose.enterHint" />);
    const live = screen.getByRole("status");
    expect(screen.getByText("Enter sends, Shift+Enter adds a line")).toBeInTheDocument();
    expect(live).toBeEmptyDOMElement();

    // [text, shown line, announced line]
    const steps: [string, string, string][] = [
      ["a", "1 characters, one SMS", "1 characters, one SMS"],
      ["ab", "2 characters, one SMS", "1 characters, one SMS"],
      ["x".repeat(160), "160 characters, one SMS", "1 characters, one SMS"],
      ["x".repeat(161), "161 characters, 2 SMS", "161 characters, 2 SMS"],
      ["x".repeat(170), "170 characters, 2 SMS", "161 characters, 2 SMS"],
      ["", "Enter sends, Shift+Enter adds a line", ""],
    ];
    for (const [text, shown, announced] of steps) {
      rerender(<SmsCounter text={text} emptyKey="compose.enterHint" />);
      expect(screen.getByTestId("sms-counter")).toHaveTextContent(shown);
      expect(screen.getByRole("status")).toBe(live);
      expect(live.textContent).toBe(announced);
    }
  });
});
