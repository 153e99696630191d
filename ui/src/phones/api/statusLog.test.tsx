import { act, waitFor } from "@testing-library/react";
import "../../i18n";
import type { LiveHandlers } from "../../live/types";
import { deferred, fakeBackend, renderWithSession } from "../../test/session";
import { SignedIn } from "../../test/signedIn";
import { usePhones, type Phone } from "./phones";

const phone = (fields: Partial<Phone>): Phone => ({
  id: "p1", clientId: "c1", name: "Pixel", isDefault: true, isOnline: true, dashboardAccess: true, hasPublicKey: false,
  ...fields,
});

describe("a phone's live status and the phone list", () => {
  it("the newest status of each phone wins over a list fetch that was already running", async () => {
    const answers = [deferred<unknown>(), deferred<unknown>()];
    let asked = 0;
    let handlers!: LiveHandlers;
    const seen: { phones?: Phone[] } = {};
    function Phones() {
      seen.phones = usePhones().data;
      return null;
    }
    const { queryClient } = renderWithSession(
      <SignedIn>
        <Phones />
      </SignedIn>,
      fakeBackend({
        restore: async () => "signed-in",
        request: () => (answers[asked++] ?? deferred()).promise,
        connectLive: (h) => {
          handlers = h;
          return { send: () => new Promise<never>(() => {}), close: () => {} };
        },
      }),
    );
    await waitFor(() => expect(asked).toBe(1));
    answers[0]?.resolve({ devices: [phone({}), phone({ id: "p2", clientId: "c2", isOnline: false })] });
    await waitFor(() => expect(seen.phones).toHaveLength(2));

    // A fetch starts (a reconnection, a sent text), then the phones' statuses change.
    act(() => void queryClient.invalidateQueries({ queryKey: ["phones"] }));
    await waitFor(() => expect(asked).toBe(2));
    act(() => {
      handlers.onPhoneStatus({ clientId: "c1", isOnline: false, lastSeenAt: "2026-12-16T10:00:00.000Z" });
      handlers.onPhoneStatus({ clientId: "c2", isOnline: true });
    });
    await waitFor(() => expect(seen.phones?.map((p) => p.isOnline)).toEqual([false, true]));
    // The fetch lands with what the server knew before the statuses came.
    answers[1]?.resolve({
      devices: [phone({ lastSeenAt: "2026-12-16T09:00:00.000Z" }), phone({ id: "p2", clientId: "c2", isOnline: false, name: "Moto" })],
    });
    await waitFor(() => expect(seen.phones?.[1]?.name).toBe("Moto"));
    expect(seen.phones?.map((p) => [p.isOnline, p.lastSeenAt])).toEqual([
      [false, "2026-12-16T10:00:00.000Z"],
      [true, undefined],
    ]);
  });
});
