import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { DialogContent, DialogRoot } from "./dialog";

/** A screen with a text area, and a dialog whose field takes the focus as it opens. */
function Screen() {
  const [open, setOpen] = useState(false);
  return (
    <div data-screen="test">
      <textarea aria-label="Reply" />
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      <DialogRoot open={open} onOpenChange={setOpen}>
        <DialogContent title="Write" closeLabel="Close">
          <input aria-label="Number" autoFocus />
        </DialogContent>
      </DialogRoot>
    </div>
  );
}

describe("DialogContent", () => {
  it.each([
    ["a button", "Open"],
    ["a field, by a shortcut", "Reply"],
  ])("puts the screen out of reach while open and gives the focus back to %s", async (_case, opener) => {
    const user = userEvent.setup();
    const { container } = render(<Screen />);
    const root = container.querySelector("[data-screen]");
    const before =
      opener === "Open"
        ? screen.getByRole("button", { name: "Open" })
        : screen.getByRole("textbox", { name: "Reply" });
    before.focus();
    // The button opens by its key; a shortcut opens it while the text area keeps the focus.
    if (opener === "Open") await user.keyboard("{Enter}");
    else act(() => screen.getByRole("button", { name: "Open" }).click());

    const field = await screen.findByRole("textbox", { name: "Number" });
    expect(field).toHaveFocus();
    expect(root).toHaveAttribute("inert");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(root).not.toHaveAttribute("inert");
    await waitFor(() => expect(before).toHaveFocus());
  });
});
