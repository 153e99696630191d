import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { withApp } from "../lib/fixture.mjs";
import { By } from "../lib/app.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { signInThroughForm } from "../lib/screens.mjs";
import { waitFor } from "../lib/wait.mjs";
import {
  chooseTextAction,
  distanceToEnd,
  listedNumbers,
  openConversation,
  rowState,
  scrollListToTop,
  search,
  viewTexts,
  waitForList,
  waitForText,
  waitForToast,
  waitForView,
} from "../lib/conversations.mjs";
import { assertAccessible } from "../lib/audit.mjs";
import { uiText } from "../lib/catalog.mjs";

// The conversation list and the conversation view in the real window, against the local service
// server. One program start serves every check: each works on numbers of its own.

let server;
before(async () => (server = await DevServer.startFresh()));
after(() => server?.stop());

// A local time, as the program (same time zone) shows it, `days` days from today.
function localTime(days, hour, minute) {
  const date = new Date();
  date.setDate(date.getDate() + days);
  date.setHours(hour, minute, 0, 0);
  return date.toISOString();
}

async function addText(fields) {
  return server.control("messages", fields);
}

const DAYS = "+40711222333";
const MARKUP = "+40711222444";
const LONG = "+40711222555";
const FRESH = "+40799000111";
const markup = ['<img src=x onerror="window.__xss=1">', '<a href="https://example.com/">link</a> https://example.com/x'];

// The end marker sits above the texts area's bottom padding.
const END_PX = 40;

const nextFrames = (app) =>
  app.driver.executeAsyncScript(
    "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
  );

test("conversations: list, reading, a conversation's texts and actions, keeping the newest in sight", async (t) => {
  // Texts added before signing in, without live events.
  const days = {
    i1: await addText({ phoneNumber: DAYS, message: "late", createdAt: localTime(-2, 23, 59), receivedAt: localTime(-2, 23, 59) }),
    o1: await addText({ phoneNumber: DAYS, type: "outgoing", status: "delivered", message: "first", createdAt: localTime(-1, 0, 1) }),
    o2: await addText({ phoneNumber: DAYS, type: "outgoing", status: "failed", errorMessage: "The SIM card is not active.", message: "second", createdAt: localTime(-1, 0, 2) }),
    o3: await addText({ phoneNumber: DAYS, type: "outgoing", status: "delivered", message: "third", createdAt: localTime(-1, 0, 3) }),
    i2: await addText({ phoneNumber: DAYS, message: "answer", createdAt: localTime(-1, 0, 4), receivedAt: localTime(-1, 0, 4) }),
  };
  for (const [index, message] of markup.entries()) {
    await addText({ phoneNumber: MARKUP, message, createdAt: localTime(-1, 5, index) });
  }
  for (let i = 0; i < 60; i++) {
    await addText({ phoneNumber: LONG, message: `line ${i}\nsecond line`, createdAt: localTime(-1, 6, i) });
  }

  await withApp({ name: "conversations" }, async (app) => {
    await signInThroughForm(app);
    await waitForList(app);
    await assertAccessible(app, "the conversation list and the phones panel");

    await t.test("the list pages by 100 and hides the older-page button while digits are searched", async () => {
      const requests = (await server.requests()).map((r) => r.path).filter((p) => p.startsWith("/_api/messages?page"));
      assert.equal(requests[0], "/_api/messages?page=1&limit=100");
      const older = () => app.driver.findElements(By.css("[data-testid=load-older]"));
      assert.equal((await older()).length, 1, "the demo account has an older page");

      const firstRows = (await listedNumbers(app)).slice(0, 8);
      await search(app, "55");
      const matching = await listedNumbers(app);
      assert.ok(matching.length > 0);
      for (const number of matching) assert.match(number.replace(/\D/g, ""), /55/);
      assert.equal((await older()).length, 0, "no older page while digits are searched");
      // Words look through the texts instead of the numbers: no conversation row is left.
      await search(app, "no digits");
      await waitFor(() => app.script(`return !!document.querySelector("[data-testid=text-results]")`), {
        what: "the texts' results",
      });
      assert.deepEqual(await listedNumbers(app), []);
      assert.equal((await older()).length, 0, "no older page while words are searched");
      await search(app, "");
      await waitFor(async () => JSON.stringify((await listedNumbers(app)).slice(0, 8)) === JSON.stringify(firstRows), {
        what: "every conversation back once the search is empty",
      });
      const [button] = await older();
      await button.click();
      await waitFor(
        async () => (await server.requests()).some((r) => r.path === "/_api/messages?page=2&limit=100"),
        { what: "the second page's request" },
      );
      await waitFor(() => app.script(`return !document.querySelector("[data-testid=load-older]")?.disabled`), {
        what: "the second page loaded",
      });
      // Back to the top of the list, where new conversations appear.
      await app.script(`document.querySelector("[data-testid=conversation-scroll]").scrollTop = 0;`);
    });

    await t.test("a typed number offers its own row, which opens it and empties the search", async () => {
      await search(app, "+1 415 555");
      const row = await app.driver.findElement(By.css("[data-testid=write-to]"));
      await assertAccessible(app, "the list offering a typed number");
      assert.equal(await app.script("return arguments[0].textContent", row), uiText("threads.openNumber", { number: "+1415555" }));
      await row.click();
      await waitForView(app, "+1415555");
      assert.equal(await app.driver.findElement(By.css("input[name=conversation-search]")).getAttribute("value"), "");
      await app.waitForText(uiText("thread.noTexts"));
    });

    await t.test("an arriving text heads the list in bold, unread; opening it marks it read", async () => {
      assert.equal(await app.script("return document.hasFocus()"), true, "the window has the focus");
      await server.injectText({ phoneNumber: FRESH, message: "Hello from the phone" });
      await waitFor(async () => (await listedNumbers(app))[0] === FRESH, { what: "the new text at the top" });
      const fresh = await rowState(app, FRESH);
      assert.equal(fresh.unread, true);
      assert.ok(fresh.titleWeight >= 700, `bold title (${fresh.titleWeight})`);
      assert.equal(fresh.preview, "Hello from the phone");

      await openConversation(app, FRESH);
      const seen = await app.script(`return JSON.parse(localStorage.getItem("kestrelin-read")).seen[arguments[0]]`, FRESH);
      assert.ok(seen, "the conversation is marked as seen");
      await openConversation(app, DAYS);
      await scrollListToTop(app);
      const after = await waitFor(() => rowState(app, FRESH), { what: `the row of ${FRESH}` });
      assert.equal(after.unread, false, "read after it was opened");
    });

    await t.test("a conversation: day separators, delivery states, failure reason", async () => {
      const texts = await viewTexts(app);
      assert.deepEqual(
        texts.map((m) => [m.id, m.status, m.error]),
        [
          [days.i1.id, null, null],
          [days.o1.id, null, null],
          [days.o2.id, "Failed", "The SIM card is not active."],
          [days.o3.id, "Delivered", null],
          [days.i2.id, null, null],
        ],
      );
      const separators = await app.script(
        `return [...document.querySelectorAll("[data-testid=day-separator]")].map((s) => s.getAttribute("aria-hidden"));`,
      );
      assert.deepEqual(separators, ["true", "true"], "one separator per day, hidden from assistive technology");
      await assertAccessible(app, "a conversation with its delivery states and failure reason");
    });

    await t.test("copying and deleting a text show their toasts", async () => {
      await chooseTextAction(app, days.i1.id, "Copy the text");
      await waitForToast(app, "Copied");
      await assertAccessible(app, "a conversation with a toast");
      await chooseTextAction(app, days.o1.id, "Delete");
      await waitForToast(app, "Text deleted");
      await waitFor(async () => !(await viewTexts(app)).some((m) => m.id === days.o1.id), { what: "the deleted text gone" });
      const deletes = (await server.requests()).filter((r) => r.method === "DELETE").map((r) => r.path);
      assert.deepEqual(deletes, [`/_api/messages/${encodeURIComponent(days.o1.id)}`]);
    });

    await t.test("a text's content shows as text, never as markup", async () => {
      await search(app, MARKUP);
      await openConversation(app, MARKUP);
      assert.deepEqual((await viewTexts(app)).map((m) => m.text), markup);
      const inside = await app.script(
        `return document.querySelectorAll("[data-part=bubble] img, [data-part=bubble] a, [data-part=preview] img").length;`,
      );
      assert.equal(inside, 0);
      assert.equal(await app.script("return window.__xss ?? null"), null);
      assert.equal((await rowState(app, MARKUP)).preview, markup[1]);
      await search(app, "");
    });

    await t.test("a new text pulls the view down only when it is near its end", async () => {
      await search(app, LONG);
      await openConversation(app, LONG);
      await search(app, "");
      await waitFor(async () => (await distanceToEnd(app)) < END_PX, { what: "the first show at the end" });
      // Only the texts in sight are drawn; the newest is among them.
      const drawn = await viewTexts(app);
      assert.ok(drawn.length < 50, `${drawn.length} texts drawn`);
      assert.equal(drawn.at(-1).text, "line 59\nsecond line");

      await app.script(`document.querySelector("[data-testid=conversation-texts]").scrollTop = 0;`);
      await nextFrames(app);
      const height = await app.script(`return document.querySelector("[data-testid=conversation-texts]").scrollHeight`);
      await server.injectText({ phoneNumber: LONG, message: "while reading old texts" });
      // Far from the end the new text is not drawn; the list it joins grows.
      await waitFor(
        async () => (await app.script(`return document.querySelector("[data-testid=conversation-texts]").scrollHeight`)) > height,
        { what: "the new text in the conversation" },
      );
      await nextFrames(app);
      assert.equal(await app.script(`return document.querySelector("[data-testid=conversation-texts]").scrollTop`), 0);

      await app.script(`const a = document.querySelector("[data-testid=conversation-texts]"); a.scrollTop = a.scrollHeight - a.clientHeight - 100;`);
      await nextFrames(app);
      const near = await server.injectText({ phoneNumber: LONG, message: "while near the end" });
      await waitForText(app, near.id);
      await waitFor(async () => (await distanceToEnd(app)) < END_PX, { timeout: 3000, what: "the view at its end again" });
    });
  });
});
