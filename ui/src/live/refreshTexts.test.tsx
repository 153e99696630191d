import { act, waitFor } from "@testing-library/react";
import "../i18n";
import { loadedMessages, useConversationMessages } from "../conversations/api/messages";
import { fakeBackend, renderWithSession } from "../test/session";
import { SignedIn } from "../test/signedIn";
import { textServer } from "../test/textServer";
import { useLive, type Live } from "./LiveProvider";

// After a send or a delete the texts are fetched again; that refresh and a page of earlier texts
// the user asked for never cut each other short, in either order.
describe("a refresh after a change and a page of earlier texts", () => {
  const number = "+40700000002";
  it.each([["the page asked for first"], ["the refresh asked for first"]])(
    "%s: both land",
    async (order) => {
      const server = textServer();
      server.add(120, { phoneNumber: number });
      const seen: { query?: ReturnType<typeof useConversationMessages>; live?: Live } = {};
      function Probe() {
        seen.query = useConversationMessages(number);
        seen.live = useLive();
        return seen.query.isFetching ? null : seen.query.data?.pages.length;
      }
      renderWithSession(
        <SignedIn>
          <Probe />
        </SignedIn>,
        fakeBackend({ restore: async () => "signed-in", request: server.request }),
      );
      await waitFor(() => expect(seen.query?.data?.pages).toHaveLength(1));

      // The newest text is deleted (as from its menu) while the answers are held back.
      server.hold();
      const deleted = server.texts.shift();
      let paging: Promise<unknown> | undefined;
      act(() => {
        if (order === "the page asked for first") {
          paging = seen.query?.fetchNextPage();
          seen.live?.refreshTexts("full");
        } else {
          seen.live?.refreshTexts("full");
          paging = seen.query?.fetchNextPage();
        }
      });
      server.release();
      await act(async () => void (await paging));
      await waitFor(() => expect(seen.query?.isFetching).toBe(false));
      await waitFor(() => expect(loadedMessages(seen.query?.data)[0]?.id).not.toBe(deleted?.id));
      expect(seen.query?.data?.pages).toHaveLength(2);
      const shown = loadedMessages(seen.query?.data).map((m) => m.id);
      expect(shown).toEqual(server.texts.slice(0, shown.length).map((m) => m.id));
      expect(shown.length).toBeGreaterThan(50);
    },
  );
});
