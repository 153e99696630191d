import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { assertAccessible } from "../lib/audit.mjs";
import { search } from "../lib/conversations.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { withApp } from "../lib/fixture.mjs";
import { signInThroughForm, waitForSignedIn } from "../lib/screens.mjs";
import { waitFor } from "../lib/wait.mjs";

// The list's search looks through the words of the texts: the loaded ones at once, the older
// pages from the server in the background; a text found opens its conversation at that text.

const OLD_FRIEND = "+40744555666";
let server;
let target;
before(async () => {
  server = await DevServer.startFresh();
  // A text of long ago, in a conversation with 60 newer texts, behind 150 newer conversations:
  // on an older page of the list and of its conversation.
  target = await server.control("messages", {
    phoneNumber: OLD_FRIEND,
    message: "Ne vedem la Cafeneaua Ştefan, codul ușii e 4471",
    createdAt: "2025-03-01T18:00:00.000Z",
  });
  for (let i = 0; i < 60; i++) {
    await server.control("messages", {
      phoneNumber: OLD_FRIEND,
      message: `Mesaj ${i}`,
      createdAt: new Date(Date.parse("2025-03-02T08:00:00.000Z") + i * 60_000).toISOString(),
    });
  }
  await server.seedConversations(150, 1);
});
after(() => server?.stop());

/** The texts found, as listed: message id and the marked words. */
function results(app) {
  return app.script(`return [...document.querySelectorAll("[data-testid=text-result]")].map((row) => ({
    id: row.dataset.messageId,
    number: row.dataset.conversation,
    marked: [...row.querySelectorAll("mark")].map((mark) => mark.textContent),
  }));`);
}

function foundTarget(app) {
  return waitFor(async () => (await results(app)).find((row) => row.id === target.id) ?? null, {
    what: "the old text among the results",
    timeout: 30000,
  });
}

test("a word finds a text on an older page, accents and case folded, and opens its conversation at it", async (t) => {
  await withApp({ name: "text-search" }, async (app) => {
    await signInThroughForm(app);
    await waitForSignedIn(app);
    await waitFor(() => app.script(`return document.querySelectorAll("[data-screen=signed-in] button[data-number]").length > 0`), {
      what: "the conversation list",
    });

    await t.test("the older pages are searched in the background, with a row that says so and can stop it", async () => {
      const asked = (await server.requests()).length;
      await search(app, "cafeneaua stefan");
      const row = await foundTarget(app);
      assert.deepEqual(row.marked, ["Cafeneaua", "Ştefan"]);
      assert.equal(row.number, OLD_FRIEND);
      const pages = (await server.requests()).slice(asked).filter((r) => /\/messages\?page=[2-9]/.test(r.path));
      assert.ok(pages.length > 0, "the server was asked for older pages of the list");
      // The texts are searched on a thread of their own, served like the page from the program.
      assert.equal(
        await app.script(`return document.querySelector("[data-testid=text-results]").dataset.searchPlace`),
        "worker",
      );
      const list = await app.driver.findElement(By.css("[data-testid=text-results] [role=list]"));
      assert.match(await list.getAttribute("aria-label"), /1/);
      await assertAccessible(app, "the texts found");

      // A search that finds nothing keeps asking until stopped; its row then offers to go on. The
      // server answers slowly meanwhile, so that the search is still asking when the row is sought.
      await server.control("delay", { prefix: "/_api/messages", ms: 2000 });
      await search(app, "zzqq nimic");
      const stop = await waitFor(async () => (await app.driver.findElements(By.css("[data-testid=stop-older]")))[0], {
        what: "the row searching older texts",
      });
      await stop.click().catch(() => {});
      await waitFor(
        async () =>
          (await app.driver.findElements(By.css("[data-testid=stop-older]"))).length === 0 &&
          (await app.driver.findElements(By.css("[data-testid=search-older]"))).length +
            (await app.driver.findElements(By.css("[data-testid=text-results]"))).length > 0,
        { what: "the search stopped" },
      );
      await server.control("delay", { prefix: "/_api/messages", ms: 0 });
    });

    await t.test("letter case and accents are folded: ș and ş, capitals, no accents at all", async () => {
      for (const words of ["CAFENEAUA ȘTEFAN", "usii 4471", "Uşii"]) {
        await search(app, words);
        await foundTarget(app);
      }
    });

    await t.test("the arrows walk every text found, also those the list has not drawn yet", async () => {
      // Every seeded conversation's text says "Bulk text": more than the list draws at once.
      await search(app, "bulk text");
      await waitFor(
        async () =>
          (await app.driver.findElements(By.css("[data-testid=searching-older]"))).length === 0 &&
          (await results(app)).length > 0,
        { what: "the search of every page done", timeout: 30000 },
      );
      const press = (...keys) => app.driver.actions().sendKeys(...keys).perform();
      /** The focused result: its place, the count, and whether it is in sight in the list. */
      const focused = () =>
        app.script(`const item = document.activeElement?.closest("[role=listitem]");
          if (!item || !document.activeElement.matches("[data-testid=text-result]")) return null;
          const area = document.querySelector("[data-testid=conversation-scroll]").getBoundingClientRect();
          const box = item.getBoundingClientRect();
          return { at: Number(item.getAttribute("aria-posinset")), of: Number(item.getAttribute("aria-setsize")),
                   inSight: box.top >= area.top - 1 && box.bottom <= area.bottom + 1 };`);
      const at = (place, what) =>
        waitFor(async () => {
          const now = await focused();
          return now && now.at === place && now.inSight ? now : null;
        }, { what });

      await app.driver.findElement(By.css("input[name=conversation-search]")).click();
      await press(Key.ARROW_DOWN);
      const first = await at(1, "the first text found focused");
      assert.ok(first.of >= 150, `all the texts found are counted (${first.of})`);
      const drawn = await app.script(`return document.querySelectorAll("[data-testid=text-result]").length`);
      assert.ok(drawn < first.of, "the list draws only some of them");
      for (let step = 0; step < drawn + 5; step++) await press(Key.ARROW_DOWN);
      await at(drawn + 6, "a text found below the rows drawn at first, focused and in sight");
      await press(Key.END);
      await at(first.of, "the last text found");
      await press(Key.ARROW_UP);
      await at(first.of - 1, "the text above the last");
      await press(Key.HOME);
      await at(1, "the first text found again");
      await press(Key.ARROW_UP);
      await waitFor(
        () => app.script(`return document.activeElement?.matches("input[name=conversation-search]") === true`),
        { what: "the search field after the first row" },
      );

      await search(app, "Uşii");
      await foundTarget(app);
    });

    await t.test("choosing the text opens its conversation scrolled to it, highlighted", async () => {
      const row = await app.driver.findElement(By.css(`[data-testid=text-result][data-message-id="${target.id}"]`));
      await row.click();
      await waitFor(
        () =>
          app.script(
            `const view = document.querySelector("[data-testid=conversation-view]");
             const bubble = view?.querySelector('[data-message-id="' + arguments[1] + '"]');
             if (view?.dataset.number !== arguments[0] || !bubble || bubble.dataset.highlighted !== "true") return false;
             const area = view.querySelector("[data-testid=conversation-texts]").getBoundingClientRect();
             const box = bubble.getBoundingClientRect();
             return box.top >= area.top && box.bottom <= area.bottom;`,
            OLD_FRIEND,
            target.id,
          ),
        { what: "the old text in sight, highlighted", timeout: 30000 },
      );
    });
  });
});
