import { act, fireEvent, render, screen } from "@testing-library/react";
import { Toaster } from "sonner";
import { setLanguage } from "../i18n";
import * as updates from "../shell/updates";
import { UpdateNotice } from "./UpdateNotice";

vi.mock("../shell/updates", () => ({
  getUpdateState: vi.fn(),
  installUpdate: vi.fn(),
  onUpdateReady: vi.fn(),
}));

const mocked = vi.mocked(updates);

afterEach(() => {
  act(() => setLanguage("en"));
  vi.clearAllMocks();
});

describe("UpdateNotice", () => {
  it("announces a ready release once, and again in a new language in its place", async () => {
    let announce: (version: string) => void = () => {};
    mocked.getUpdateState.mockResolvedValue({ enabled: true, ready: null });
    mocked.onUpdateReady.mockImplementation(async (listener) => {
      announce = listener;
      return () => {};
    });
    render(
      <>
        <UpdateNotice />
        <Toaster />
      </>,
    );
    await vi.waitFor(() => expect(mocked.onUpdateReady).toHaveBeenCalled());
    act(() => announce("1.3.0"));
    act(() => announce("1.3.0"));
    expect(await screen.findAllByText("Kestrelin 1.3.0 is ready")).toHaveLength(1);

    mocked.getUpdateState.mockResolvedValue({ enabled: true, ready: "1.3.0" });
    act(() => setLanguage("ro"));
    await screen.findByText("Kestrelin 1.3.0 e gata");
    expect(screen.queryByText("Kestrelin 1.3.0 is ready")).toBeNull();
  });

  it("offers the restart, shows the failure toast when installing fails and stays for another try", async () => {
    mocked.getUpdateState.mockResolvedValue({ enabled: true, ready: "2.0.0" });
    mocked.onUpdateReady.mockResolvedValue(() => {});
    mocked.installUpdate.mockRejectedValue("no");
    render(
      <>
        <UpdateNotice />
        <Toaster />
      </>,
    );
    fireEvent.click(await screen.findByRole("button", { name: "Restart" }));
    expect(await screen.findByText(/The update couldn't be installed/)).toBeInTheDocument();
    const notice = screen.getByText("Kestrelin 2.0.0 is ready").closest("[data-sonner-toast]");
    expect(notice).toHaveAttribute("data-removed", "false");
    fireEvent.click(screen.getByRole("button", { name: "Restart" }));
    await vi.waitFor(() => expect(mocked.installUpdate).toHaveBeenCalledTimes(2));
  });

  it("announces a release that becomes ready while its subscription is still being set up", async () => {
    // The native side: the release becomes ready after the notice has started, and the event goes
    // only to the listeners subscribed by then.
    let ready: string | null = null;
    const listeners: ((version: string) => void)[] = [];
    let finishSubscribing: () => void = () => {};
    mocked.getUpdateState.mockImplementation(async () => ({ enabled: true, ready }));
    mocked.onUpdateReady.mockImplementation(
      (listener) =>
        new Promise((resolve) => {
          finishSubscribing = () => {
            listeners.push(listener);
            resolve(() => {});
          };
        }),
    );
    render(
      <>
        <UpdateNotice />
        <Toaster />
      </>,
    );
    await vi.waitFor(() => expect(mocked.onUpdateReady).toHaveBeenCalled());
    await act(async () => {
      await Promise.resolve();
      ready = "1.4.0";
      for (const listener of listeners) listener("1.4.0");
      finishSubscribing();
    });
    expect(await screen.findByText("Kestrelin 1.4.0 is ready")).toBeInTheDocument();
  });

  it("ends a subscription that completes after it went away", async () => {
    const end = vi.fn();
    let finish: (stop: () => void) => void = () => {};
    mocked.getUpdateState.mockResolvedValue({ enabled: true, ready: null });
    mocked.onUpdateReady.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    const { unmount } = render(<UpdateNotice />);
    unmount();
    await act(async () => finish(end));
    expect(end).toHaveBeenCalledTimes(1);
  });
});
