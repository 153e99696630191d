import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { withApp } from "../lib/fixture.mjs";
import { Key } from "selenium-webdriver";
import { By } from "../lib/app.mjs";
import { assertAccessible } from "../lib/audit.mjs";
import { AddressBook } from "../lib/addressBook.mjs";
import { listedNumbers, openConversation, rowState, search, waitForList } from "../lib/conversations.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { NotificationLog } from "../lib/notifications.mjs";
import { signInThroughForm, waitForSignedIn } from "../lib/screens.mjs";
import { waitFor } from "../lib/wait.mjs";

// Names for numbers from the desktop's real address book (Evolution Data Server, started by the
// test session's bus on demand, with throw-away folders), changed from the test through the
// service's own client library while the program runs.

// The address-book service starts slowly on a loaded machine: names may take that long.
const NAMES = { timeout: 120000 };

let server;
before(async () => (server = await DevServer.startFresh()));
after(() => server?.stop());

const ANA = "+40721555001";
const OTHER = "+40721555002";
const SHORT = "7444";

const title = async (app, number) => (await rowState(app, number))?.title;
const waitForTitle = (app, number, text) =>
  waitFor(async () => (await title(app, number)) === text, { ...NAMES, what: `the row of ${number} titled ${text}` });

async function signedIn(app) {
  await app.settled();
  await signInThroughForm(app);
  await waitForSignedIn(app);
  await waitForList(app);
}

test("names from the address book: list, header, search, suggestions, notification title, live changes", async () => {
  await server.reset();
  for (const [phoneNumber, message] of [[ANA, "Salut"], [OTHER, "Bună"], [SHORT, "Cod 1234"]]) {
    await server.control("messages", { phoneNumber, message });
  }
  // Written the way an address book holds them: national, with spaces; the program's region
  // comes from the conversations' own numbers (the test's locale has none).
  const book = await AddressBook.open();
  const addressBook = (...words) => book.run(...words);
  const ana = await addressBook("add", "Ana Pop", "0721 555 001");
  const taxi = await addressBook("add", "Taxi", "7444");
  const log = new NotificationLog();
  await withApp({ name: "contacts-book" }, async (app) => {
    await signedIn(app);
    await waitForTitle(app, ANA, "Ana Pop");
    await waitForTitle(app, SHORT, "Taxi");
    assert.equal(await title(app, OTHER), OTHER);

    await openConversation(app, ANA);
    const header = await waitFor(
      () =>
        app.script(`const t = document.querySelector("[data-testid=conversation-title]");
                    const n = document.querySelector("[data-testid=conversation-number]");
                    return t && n ? { title: t.textContent, number: n.textContent } : null;`),
      { what: "the header with a name" },
    );
    assert.deepEqual(header, { title: "Ana Pop", number: ANA });

    await search(app, "ana");
    await waitFor(async () => (await listedNumbers(app)).join() === ANA, { what: "the list searched by name" });
    await search(app, "");

    // A text from a contact while another conversation is on screen is titled with the name.
    await openConversation(app, OTHER);
    const mark = await log.mark();
    await server.injectText({ phoneNumber: ANA, message: "Ne vedem" });
    const [shown] = await log.next(mark);
    assert.equal(shown.summary, `Ana Pop (${ANA})`);
    assert.equal(shown.body, "Ne vedem");

    // Typing a name in the new-text dialog suggests the contact's number; choosing fills it.
    await (await app.driver.findElement(By.css("[data-testid=new-text]"))).click();
    const to = await waitFor(() => app.driver.findElement(By.css("#new-text-to")), { what: "the number field" });
    await to.sendKeys("ana p");
    await waitFor(
      () => app.script(`return document.querySelectorAll("[data-testid=contact-suggestions] [role=option]").length === 1;`),
      { what: "one suggestion" },
    );
    await assertAccessible(app, "the contact suggestions");
    await to.sendKeys(Key.ARROW_DOWN, Key.ENTER);
    await waitFor(async () => (await to.getAttribute("value")) === ANA, { what: "the chosen number in the field" });
    assert.equal(await app.script(`return !!document.querySelector("[data-testid=new-text-dialog]");`), true);
    await to.sendKeys(Key.ESCAPE);

    // Changes in the address book show without a restart.
    await addressBook("rename", ana, "Ana Maria Pop");
    await waitForTitle(app, ANA, "Ana Maria Pop");
    const added = await addressBook("add", "Bogdan", "+40 721-555-002");
    await waitForTitle(app, OTHER, "Bogdan");
    await addressBook("remove", ana, added);
    await waitForTitle(app, ANA, ANA);
    await waitForTitle(app, OTHER, OTHER);
    assert.equal(await title(app, SHORT), "Taxi");
    assert.doesNotMatch(app.stdout + app.stderr, /Ana|Bogdan|Taxi/);
  });
  await addressBook("remove", taxi);
  book.close();
});
