import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { By } from "../lib/app.mjs";
import { startPrivateBus } from "../lib/bus.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { forgetToken } from "../lib/keyring.mjs";
import { withApp } from "../lib/fixture.mjs";
import { NotificationLog } from "../lib/notifications.mjs";
import { signInThroughForm, waitForSignedIn } from "../lib/screens.mjs";
import { waitFor } from "../lib/wait.mjs";

// Incoming texts raise desktop notifications through the recording notification server, while
// the window is hidden in the tray, by the user's preferences of the moment.

let server;
before(async () => {
  server = await DevServer.start();
});
after(async () => {
  await server?.stop();
  await forgetToken();
});

// Every test signs in through the form.
beforeEach(() => forgetToken());

const messageFetches = async () =>
  (await server.requests()).filter((r) => r.path.split("?")[0].endsWith("/messages")).length;

const hidden = (app) => app.waitHidden();

/** Signs in through the form and waits until the live connection is authenticated. */
async function signedInAndLive(app) {
  await app.settled();
  await signInThroughForm(app);
  await waitForSignedIn(app);
  await waitFor(async () => (await server.liveEvents()).sockets.authenticated > 0, {
    what: "an authenticated live connection",
  });
}

/** Stores preferences the way the page does, then starts the page again signed in. */
async function reloadWithPrefs(app, prefs) {
  await app.script(`localStorage.setItem("kestrelin-prefs", JSON.stringify(arguments[0]));`, prefs);
  const authenticated = (await server.liveEvents()).counts.dashboard_auth ?? 0;
  await app.driver.navigate().refresh();
  await waitForSignedIn(app);
  await waitFor(async () => ((await server.liveEvents()).counts.dashboard_auth ?? 0) > authenticated, {
    what: "the live connection of the reloaded page",
  });
}

test("texts arriving while the window is hidden raise one notification each, by the preferences", async () => {
  await server.reset();
  const log = new NotificationLog();
  await withApp({ name: "notify-hidden" }, async (app) => {
    await signedInAndLive(app);
    await app.requestClose();
    await hidden(app);

    let mark = await log.mark();
    await server.injectText({ phoneNumber: "+40722000111", message: "Ne vedem la 7? 🙂" });
    await server.injectText({ phoneNumber: "+40722000111", encrypted: true });
    await server.injectText({ hidden: true, message: "Cod: 1234" });
    await server.injectText({ message: "fără număr", announce: { direction: "incoming" }, phoneNumber: "+40733000222" });
    const four = await log.next(mark, { count: 4 });
    assert.deepEqual(
      four.map(({ summary, body }) => ({ summary, body })),
      [
        { summary: "+40722000111", body: "Ne vedem la 7? 🙂" },
        { summary: "+40722000111", body: "Encrypted text, readable only on the phone" },
        { summary: "Hidden number", body: "Cod: 1234" },
        { summary: "+40733000222", body: "fără număr" },
      ],
    );
    // Clicking one opens its conversation; this desktop's server shows no buttons, so no Reply.
    assert.deepEqual(four[0].actions, ["default", "Open"]);
    assert.equal(four[0].timeout, -1);

    // The text hidden by the preference; then notifications off: the next text raises nothing,
    // which shows once notifications are on again and only the text after it arrives.
    await reloadWithPrefs(app, { notifyShowsText: false });
    mark = await log.mark();
    await server.injectText({ phoneNumber: "+40722000111", encrypted: true });
    assert.deepEqual((await log.next(mark)).map(({ summary, body }) => [summary, body]), [["+40722000111", "New text"]]);

    await reloadWithPrefs(app, { notify: false, notifyShowsText: true });
    mark = await log.mark();
    await server.injectText({ phoneNumber: "+40722000111", message: "nu se anunță" });
    await reloadWithPrefs(app, { notify: true, notifyShowsText: true });
    await server.injectText({ phoneNumber: "+40722000111", message: "se anunță" });
    const [first] = await log.next(mark);
    assert.equal(first.body, "se anunță");
    assert.equal((await log.all()).length, mark + 1);
  });
});

test("with the window focused on a conversation, its texts raise nothing and others do", async () => {
  await server.reset();
  const log = new NotificationLog();
  await withApp({ name: "notify-focused" }, async (app) => {
    await signedInAndLive(app);
    let mark = await log.mark();
    await server.injectText({ phoneNumber: "+40722000111", message: "primul" });
    await log.next(mark);
    const row = await waitFor(() => app.driver.findElement(By.css('button[data-number="+40722000111"]')), {
      what: "the conversation in the list",
    });
    await row.click();
    await waitFor(() => app.driver.findElement(By.css('[data-testid=conversation-view][data-number="+40722000111"]')), {
      what: "the open conversation",
    });
    await waitFor(() => app.script(`return document.visibilityState === "visible" && document.hasFocus();`), {
      what: "the focused window",
    });
    mark = await log.mark();
    await server.injectText({ phoneNumber: "+40722000111", message: "văzut" });
    await server.injectText({ phoneNumber: "+40733000222", message: "altul" });
    const [shown] = await log.next(mark);
    assert.deepEqual([shown.summary, shown.body], ["+40733000222", "altul"]);
    assert.equal((await log.all()).length, mark + 1);
  });
});

test("a text with markup reaches a server that reads markup escaped, and none is lost without a server", async () => {
  await server.reset();
  const bus = await startPrivateBus({ notifications: "markup", watcher: true });
  try {
    await withApp({ name: "notify-markup", env: bus.env }, async (app) => {
      await signedInAndLive(app);
      await app.requestClose();
      await hidden(app);
      const log = new NotificationLog(bus.log);
      const mark = await log.mark();
      await server.injectText({ phoneNumber: "+40722000111", message: `<a href="https://evil.example/">câștig</a> <b>acum</b> & azi` });
      const [shown] = await log.next(mark);
      assert.equal(shown.body, "&lt;a href=&quot;https://evil.example/&quot;&gt;câștig&lt;/a&gt; &lt;b&gt;acum&lt;/b&gt; &amp; azi");
    });
  } finally {
    await bus.stop();
  }

  const bare = await startPrivateBus({ notifications: null, watcher: false });
  try {
    await withApp({ name: "notify-none", env: bare.env }, async (app) => {
      await signedInAndLive(app);
      await app.script(
        `window.__errors = [];
         window.addEventListener("error", (e) => window.__errors.push(String(e.message)));
         window.addEventListener("unhandledrejection", (e) => window.__errors.push(String(e.reason)));`,
      );
      const before = await messageFetches();
      await server.injectTexts([
        { phoneNumber: "+40722000111", message: "unu" },
        { phoneNumber: "+40722000111", message: "doi" },
      ]);
      // The page still refreshes its texts after the events, and nothing shows an error.
      await waitFor(async () => (await messageFetches()) > before, {
        what: "the texts refetched after the events",
      });
      assert.deepEqual(await app.script(`return window.__errors;`), []);
      assert.equal(await app.script(`return document.querySelectorAll("[data-sonner-toast][data-type=error]").length;`), 0);
      assert.equal(app.child.exitCode, null);
    });
  } finally {
    await bare.stop();
  }
});
