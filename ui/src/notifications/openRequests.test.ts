import { markSeen } from "../conversations/readState";
import { setOpenRequestHandler, trackNotification } from "./openRequests";

/** A notification as the shell's interface gives it: click and close come from the desktop. */
function raised() {
  const notification = { onclick: null, onclose: null, close: vi.fn() } as unknown as Notification & {
    close: ReturnType<typeof vi.fn>;
  };
  const click = (action = "default", reply: string | null = null) =>
    (notification.onclick as ((event: Event) => void) | null)?.(Object.assign(new Event("click"), { action, reply }));
  return { notification, click };
}

describe("notifications of conversations", () => {
  it("ask the signed-in screen to open the conversation, with an inline reply's text", () => {
    const open = vi.fn();
    const done = setOpenRequestHandler(open);
    const first = raised();
    const second = raised();
    const third = raised();
    trackNotification("+40722000111", first.notification);
    trackNotification("+40722000111", second.notification);
    trackNotification("+40733000222", third.notification);
    first.click();
    second.click("reply");
    third.click("reply", "Vin imediat");
    expect(open.mock.calls).toEqual([
      [{ number: "+40722000111", reply: null }],
      [{ number: "+40722000111", reply: null }],
      [{ number: "+40733000222", reply: "Vin imediat" }],
    ]);
    done();
  });

  it("of an earlier sign-in lead nowhere once the screen has gone", () => {
    const before = vi.fn();
    const gone = setOpenRequestHandler(before);
    const old = raised();
    trackNotification("+40722000111", old.notification);
    gone();
    const after = vi.fn();
    const done = setOpenRequestHandler(after);
    old.click();
    expect(before).not.toHaveBeenCalled();
    expect(after).not.toHaveBeenCalled();
    done();
  });

  it("are withdrawn when their conversation is read, and only theirs", () => {
    const done = setOpenRequestHandler(vi.fn());
    const mine = raised();
    const other = raised();
    trackNotification("+40744000333", mine.notification);
    trackNotification("+40755000444", other.notification);
    markSeen("+40744000333", new Date(Date.now() + 1000).toISOString());
    expect(mine.notification.close).toHaveBeenCalledTimes(1);
    expect(other.notification.close).not.toHaveBeenCalled();
    // Withdrawn once: a later read does not close it again.
    markSeen("+40744000333", new Date(Date.now() + 2000).toISOString());
    expect(mine.notification.close).toHaveBeenCalledTimes(1);
    done();
  });
});
