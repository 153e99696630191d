import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { DevServer } from "../lib/devserver.mjs";
import { withApp } from "../lib/fixture.mjs";
import { forgetToken } from "../lib/keyring.mjs";
import { composerSettled, newSends, newToasts, openConversation, sendEvents, toastLog, watchToasts } from "../lib/compose.mjs";
import { startNotificationServer } from "../lib/notifications.mjs";
import { chooseMenuItem, openAccountMenu, signInThroughForm, waitForSignIn, waitForSignedIn } from "../lib/screens.mjs";
import { serverOrigin } from "../lib/paths.mjs";
import { waitFor } from "../lib/wait.mjs";

// What the user does with a notification on the desktop, played by a recording notification
// server of the test's own that acts as a real one does (ActionInvoked, NotificationReplied),
// leads to the conversation in the real window, from the tray.

let server;
before(async () => {
  server = await DevServer.startFresh();
});
after(async () => {
  await server?.stop();
  await forgetToken();
});

const hidden = (app) => app.waitHidden();
const shown = (app) => app.waitShown("the window shown");

/** Closes the window to the tray and waits until it is hidden. */
async function toTray(app) {
  await app.requestClose();
  await hidden(app);
}

/** A text arrives from `number`; gives its notification as the server received it. */
async function notified(desktop, number, message) {
  const mark = await desktop.log.mark();
  await server.injectText({ phoneNumber: number, message });
  const [record] = await desktop.log.next(mark);
  return record;
}

/** Deletes every text of the conversation with `number` at the server, as another device would. */
async function deleteConversation(number) {
  const call = async (method, path, token, body) =>
    fetch(`${serverOrigin}/_api${path}`, {
      method,
      headers: { "content-type": "application/json", ...(token && { authorization: `Bearer ${token}` }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  const login = await call("POST", "/auth/login", null, { email: "demo@kestrelin.test", password: "kestrelin-demo" });
  const { accessToken } = await login.json();
  const texts = await call("GET", `/messages?phoneNumber=${encodeURIComponent(number)}&page=1&limit=100`, accessToken);
  for (const text of (await texts.json()).data) await call("DELETE", `/messages/${text.id}`, accessToken);
}

/** The page's state once the window is up: the open conversation and where the keyboard is. */
function pageState(app) {
  return app.script(`return {
    open: document.querySelector("[data-testid=conversation-view]")?.getAttribute("data-number") ?? null,
    focus: document.activeElement?.getAttribute("data-testid") ?? null,
    focused: document.hasFocus(),
    screen: document.querySelector("[data-screen]")?.getAttribute("data-screen") ?? null,
  };`);
}

function opened(app, number) {
  return waitFor(
    async () => {
      const state = await pageState(app);
      return state.open === number && state.focus === "composer-text" && state.focused ? state : null;
    },
    { what: `the conversation with ${number} open, the keyboard in its reply box` },
  );
}

test("a notification leads from the tray to its conversation; reading withdraws; a reply goes out from the notification", async (t) => {
  let desktop = await startNotificationServer({ capabilities: ["actions"] });
  try {
    await withApp({ name: "notification-actions" }, async (app) => {
      await app.settled();
      await signInThroughForm(app);
      await waitForSignedIn(app);
      await waitFor(async () => (await server.liveEvents()).sockets.authenticated > 0, { what: "the live connection" });
      await watchToasts(app);

      await t.test("clicking the notification, with the window in the tray, opens its conversation", async () => {
        await toTray(app);
        const record = await notified(desktop, "+40722000111", "Ne vedem la 7?");
        assert.deepEqual(record.actions, ["default", "Open", "reply", "Reply"]);
        desktop.invoke(record.id, "default");
        await shown(app);
        await opened(app, "+40722000111");
      });

      await t.test("the Reply button does the same", async () => {
        await toTray(app);
        const record = await notified(desktop, "+40733000222", "Mai ești acolo?");
        desktop.invoke(record.id, "reply");
        await shown(app);
        await opened(app, "+40733000222");
      });

      await t.test("reading a conversation withdraws its notifications, and only its own", async () => {
        await toTray(app);
        const first = await notified(desktop, "+40744000333", "Unu");
        const second = await notified(desktop, "+40744000333", "Doi");
        const other = await notified(desktop, "+40755000444", "Altceva");
        desktop.invoke(other.id, "default");
        await opened(app, "+40755000444");
        assert.deepEqual(await desktop.log.closed(), []);
        await openConversation(app, "+40744000333");
        const closed = await waitFor(async () => {
          const ids = await desktop.log.closed();
          return ids.length >= 2 ? ids : null;
        }, { what: "the notifications withdrawn" });
        assert.deepEqual(closed.sort(), [first.id, second.id].sort());
      });

      await t.test("a notification of a conversation that no longer exists only shows the window", async () => {
        await toTray(app);
        const record = await notified(desktop, "+40766000555", "Șterge-mă");
        await deleteConversation("+40766000555");
        const asked = (await server.requests()).length;
        desktop.invoke(record.id, "default");
        await shown(app);
        // The page looks the conversation up, finds no text and stays where it was.
        await waitFor(
          async () =>
            (await server.requests()).slice(asked).some((request) => request.path.includes("%2B40766000555")),
          { what: "the page looking the conversation up" },
        );
        await app.script(`return new Promise((done) => requestAnimationFrame(() => done()));`);
        assert.equal((await pageState(app)).open, "+40744000333");
      });

      await t.test("an inline reply is sent as the reply box sends it; a failed one says so and stays in the box", async () => {
        await desktop.stop();
        desktop = await startNotificationServer({ capabilities: ["actions", "inline-reply"] });
        await toTray(app);
        const record = await notified(desktop, "+40722000111", "Vii?");
        assert.deepEqual(record.actions, ["default", "Open", "inline-reply", "Reply"]);
        const sends = (await sendEvents(server)).length;
        desktop.reply(record.id, "Vin imediat");
        const [send] = await newSends(server, sends);
        assert.equal(send.payload.phoneNumber, "+40722000111");
        assert.equal(send.payload.message, "Vin imediat");
        await composerSettled(app, "");

        await toTray(app);
        const again = await notified(desktop, "+40722000111", "Sigur?");
        await server.failNextSend({ as: "ack", message: "The phone refused the text." });
        const toasts = (await toastLog(app)).length;
        desktop.reply(again.id, "Da, sigur");
        const [toast] = await newToasts(app, toasts);
        assert.equal(toast.type, "error");
        await shown(app);
        await composerSettled(app, "Da, sigur");
      });

      await t.test("after sign-out, a notification of the account only shows the window", async () => {
        await toTray(app);
        const old = await notified(desktop, "+40777000666", "De dinainte");
        const current = await notified(desktop, "+40788000777", "Deschide-mă");
        desktop.invoke(current.id, "default");
        await opened(app, "+40788000777");
        await openAccountMenu(app);
        await chooseMenuItem(app, "Sign out");
        await waitForSignIn(app);
        await toTray(app);
        desktop.invoke(old.id, "default");
        await shown(app);
        const state = await pageState(app);
        assert.equal(state.screen, "signed-out");
        assert.equal(state.open, null);
      });
    });
  } finally {
    await desktop.stop();
  }
});
