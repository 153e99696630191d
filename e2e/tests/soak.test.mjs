import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { withApp } from "../lib/fixture.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { signInThroughForm } from "../lib/screens.mjs";
import { waitForList } from "../lib/conversations.mjs";
import { composerField, sendEvents, toastLog, watchToasts } from "../lib/compose.mjs";
import {
  consoleLog,
  listNumbers,
  loadEarlier,
  serverReader,
  threadIds,
  waitForNewestDrawn,
  watchConsole,
} from "../lib/thread.mjs";
import { sleep, waitFor } from "../lib/wait.mjs";

// A heavy user's minute against a phone that never stops: texts arrive about twice a second (a
// third of them to the open conversation) with delivery reports in between, while the user pages
// back through a long conversation, sends and switches conversations in the middle of sends, and
// opens and closes the new-text dialog. At the end the screens must show exactly what the server
// holds, and every text whose send failed must still be where it was typed.

const SOAK_MS = Number(process.env.KESTRELIN_SOAK_MS ?? 60000);
const OPEN = "+40700111000";
const OTHER = "+40700111001";
const ELSEWHERE = ["+40700111002", "+40700111003"];

let server;
before(async () => {
  server = await DevServer.startFresh();
  await server.seedThread(OPEN, 300);
  await server.seedThread(OTHER, 40);
});
after(() => server?.stop());

/** Texts and delivery reports at about two a second until `stop()`; gives what it sent. */
function stream() {
  let running = true;
  const sent = [];
  const done = (async () => {
    for (let tick = 0; running; tick++) {
      const number = tick % 3 === 0 ? OPEN : tick % 3 === 1 ? OTHER : ELSEWHERE[tick % 2];
      sent.push(await server.injectText({ phoneNumber: number, message: `Stream text ${tick}` }));
      if (tick % 2 === 1) {
        await server.reportStatus(tick % 4 === 1 ? OPEN : OTHER, tick % 4 === 1 ? "sent" : "delivered").catch(() => null);
      }
      await sleep(500);
    }
  })();
  return {
    sent,
    async stop() {
      running = false;
      await done;
    },
  };
}

async function typeInReply(app, text) {
  const field = await composerField(app);
  await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  await field.sendKeys(text);
  return field;
}

const replyText = (app) => app.script(`return document.querySelector("[data-testid=composer-text]")?.value ?? null`);

/**
 * Opens the conversation with `number`. Rows move while texts arrive, so the row is found and
 * clicked in one step in the page (scrolling the list to it as a user would), and again until the
 * conversation is on screen.
 */
function openConversation(app, number) {
  return waitFor(
    () =>
      app.script(
        `const number = arguments[0];
         const view = document.querySelector("[data-testid=conversation-view]");
         if (view?.dataset.number === number) return !document.querySelector("[data-testid=bubble-placeholder]");
         const list = document.querySelector("[data-testid=conversation-scroll]");
         const row = [...list.querySelectorAll("button[data-number]")].find((b) => b.dataset.number === number);
         if (row) {
           row.scrollIntoView({ block: "nearest" });
           row.click();
         } else {
           const atEnd = list.scrollTop + list.clientHeight >= list.scrollHeight - 1;
           list.scrollTop = atEnd ? 0 : list.scrollTop + list.clientHeight * 0.8;
         }
         return false;`,
        number,
      ),
    { what: `the conversation with ${number}`, interval: 150 },
  );
}

let sends = 0;

/**
 * Sends `text` from the reply box and, before its answer, switches to `next`; then waits until
 * the server has the send, so that a failure armed for the next send meets that one.
 */
async function sendAndSwitch(app, text, next) {
  const field = await typeInReply(app, text);
  await field.sendKeys(Key.ENTER);
  await openConversation(app, next);
  sends++;
  await waitFor(async () => (await sendEvents(server)).length >= sends, { what: `send ${sends} at the server` });
}

async function newTextDialogRoundTrip(app, round) {
  await (await app.driver.findElement(By.css("[data-testid=new-text]"))).click();
  const number = await waitFor(async () => (await app.driver.findElements(By.css("#new-text-to")))[0], {
    what: "the new-text dialog",
  });
  await number.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE, `+4079900${round}`);
  await number.sendKeys(Key.ESCAPE);
  await waitFor(async () => (await app.driver.findElements(By.css("[data-testid=new-text-dialog]"))).length === 0, {
    what: "the dialog closed",
  });
}

test("a minute of texts, delivery reports, paging, sends and switches leaves every text shown once and every failed draft in place", { timeout: SOAK_MS + 240000 }, async () => {
  await withApp({ name: "soak" }, async (app) => {
    await signInThroughForm(app);
    await waitForList(app);
    await watchConsole(app);
    await watchToasts(app);
    await openConversation(app, OPEN);

    const phone = stream();
    const failedDrafts = new Map();
    const started = Date.now();
    const inTime = () => Date.now() - started < SOAK_MS;
    let round = 0;
    let pages = 0;
    try {
      while (inTime()) {
        round++;
        await openConversation(app, OPEN);
        // Back through the long conversation, a page a round.
        if (await loadEarlier(app)) pages++;
        if (!inTime()) break;

        // A send that fails while the user is already in another conversation.
        if (round % 3 === 1) {
          const from = round % 2 ? OPEN : OTHER;
          if (from !== OPEN) await openConversation(app, OTHER);
          const before = (await toastLog(app)).length;
          await server.failNextSend({ message: `Refused in round ${round}` });
          const draft = `Failed draft of round ${round}`;
          await sendAndSwitch(app, draft, from === OPEN ? OTHER : OPEN);
          failedDrafts.set(from, draft);
          await waitFor(async () => (await toastLog(app)).length > before, { what: "the failed send's toast" });
        } else {
          // A send that goes through, from a conversation the user leaves at once.
          const number = ELSEWHERE[round % 2];
          await openConversation(app, number);
          await sendAndSwitch(app, `Reply of round ${round}`, OTHER);
          failedDrafts.delete(number);
        }
        if (inTime()) await newTextDialogRoundTrip(app, round);
      }
    } finally {
      await phone.stop();
    }
    assert.ok(phone.sent.length >= SOAK_MS / 1000, `the phone sent ${phone.sent.length} texts`);
    assert.ok(pages >= 3, `${pages} pages of earlier texts loaded`);

    // Every failed draft is still in its own box.
    for (const [number, draft] of failedDrafts) {
      await openConversation(app, number);
      assert.equal(await replyText(app), draft, `the failed draft of ${number}`);
    }
    const toasts = await toastLog(app);
    const failures = toasts.filter((toast) => toast.type === "error");
    assert.ok(failures.every((toast) => /^Refused in round \d+$/.test(toast.text)), JSON.stringify(failures));

    // The open conversation: what the server holds, from the oldest loaded text on, once and in order.
    const reader = await serverReader();
    await openConversation(app, OPEN);
    for (let i = 0; i < 3; i++) await loadEarlier(app);
    const held = (await reader.texts(OPEN)).reverse();
    await waitForNewestDrawn(app, held.at(-1).id, "the newest text of the open conversation");
    // Reading every loaded text by scrolling takes a while on a loaded machine.
    await app.driver.manage().setTimeouts({ script: 120000 });
    const shown = await threadIds(app);
    assert.deepEqual(shown.duplicates, []);
    assert.equal(new Set(shown.keys).size, shown.keys.length, "a text drawn twice");
    const firstShown = held.findIndex((text) => text.id === shown.keys[0]);
    assert.ok(firstShown >= 0, "the oldest shown text is the server's");
    assert.deepEqual(shown.keys, held.slice(firstShown).map((text) => text.id));
    assert.ok(shown.keys.length >= 150, `${shown.keys.length} texts loaded`);

    // The list: the conversations of the server's first page, newest first, each once.
    const recent = await reader.recentPage();
    const expected = [...new Set(recent.map((text) => text.phoneNumber))];
    const listed = await waitFor(
      async () => {
        const rows = await listNumbers(app);
        return JSON.stringify(rows.keys.slice(0, expected.length)) === JSON.stringify(expected) ? rows : null;
      },
      { what: "the list in the server's order" },
    );
    assert.deepEqual(listed.duplicates, []);
    assert.equal(new Set(listed.keys).size, listed.keys.length, "a conversation listed twice");

    // Nothing the page reported: no duplicate keys, no part that failed to draw.
    const reports = (await consoleLog(app)).filter((entry) => /key|failed to draw/i.test(entry.text));
    assert.deepEqual(reports, []);
    assert.doesNotMatch(app.stderr, /ERROR: \w+Sanitizer|runtime error:/);
  });
});
