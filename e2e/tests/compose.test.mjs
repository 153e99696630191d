import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { withApp } from "../lib/fixture.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { signInThroughForm } from "../lib/screens.mjs";
import { waitFor } from "../lib/wait.mjs";
import {
  composerSettled,
  encryptToggle,
  encryptTooltip,
  newSends,
  newToasts,
  openConversation,
  pickSender,
  restClient,
  sendEvents,
  sendFromComposer,
  toastLog,
  watchToasts,
} from "../lib/compose.mjs";
import { assertAccessible } from "../lib/audit.mjs";
import { uiText } from "../lib/catalog.mjs";

// Writing texts in the real window against the local service server, whose simulated phones
// take the texts, open sealed ones and report delivery. One program run goes through the reply
// box's checks in order; the last one takes the live connection away for good.

const SHARED = "You can encrypt only for your own phones. This one is linked through another account.";
const OLD_APP = "Encryption needs Kestrelin 1.0.8 or newer on your phone.";
const FRIEND = "+40711000200";

let server;
before(async () => (server = await DevServer.startFresh()));
after(() => server?.stop());

/** The newest outgoing text of the conversation on screen: its bubble text and state. */
function newestOutgoing(app) {
  return app.script(`
    const texts = document.querySelectorAll("[data-testid=conversation-view] [data-type=outgoing]");
    const last = texts[texts.length - 1];
    if (!last) return null;
    return {
      id: last.getAttribute("data-message-id"),
      text: last.querySelector("[data-part=bubble]").textContent.trim(),
      status: last.querySelector("[data-part=status]")?.textContent.trim() ?? null,
    };`);
}

test("the reply box sends, seals, picks the SIM and reports every outcome; Ctrl+N writes to a new number", async (t) => {
  // The friend's newest text came in through the main phone's second SIM.
  await server.injectText({ phoneNumber: FRIEND, message: "Are you coming?", deviceId: "ph-pixel", subscriptionId: 2 });
  await withApp({ name: "compose" }, async (app) => {
    await signInThroughForm(app);
    await watchToasts(app);
    await openConversation(app, FRIEND);
    const toasts = async () => (await toastLog(app)).length;

    await t.test("a reply goes out through the phone of the newest text, on the SIM it came in on", async () => {
      assert.equal(await app.script(`return document.activeElement?.dataset.testid`), "composer-text");
      await assertAccessible(app, "the reply box");
      const picker = await app.driver.findElement(By.css("[data-testid=composer] [data-testid=sender-picker]"));
      assert.equal(await picker.getAttribute("value"), "ph-pixel");
      const options = await app.script(
        `return [...document.querySelectorAll("[data-testid=composer] option")].map((o) => o.textContent)`,
      );
      // Phones without dashboard access or limited to sealed texts cannot send.
      assert.deepEqual(options, ["Pixel 8 · Connected", "Galaxy A54 · Disconnected", "Telefonul lui Mihai · Connected"]);
      const seen = (await sendEvents(server)).length;
      const shown = await toasts();
      await sendFromComposer(app, "On my way");
      const [send] = await newSends(server, seen);
      assert.deepEqual(send.payload, { deviceId: "ph-pixel", phoneNumber: FRIEND, message: "On my way", subscriptionId: 2 });
      assert.equal(send.outcome, "accepted");
      await composerSettled(app, "");
      assert.equal(await toasts(), shown, "a sent text shows no toast");
      await waitFor(async () => (await newestOutgoing(app))?.text === "On my way", { what: "the sent text in the conversation" });
    });

    await t.test("another phone sends with no SIM, and the toggle says why it cannot seal", async () => {
      await pickSender(app, "ph-mihai");
      assert.deepEqual(await encryptToggle(app), { pressed: "false", disabled: true, label: "Encrypt for my phone", hint: SHARED });
      assert.equal(await encryptTooltip(app), SHARED);
      const seen = (await sendEvents(server)).length;
      await sendFromComposer(app, "From Mihai's phone");
      const [send] = await newSends(server, seen);
      assert.deepEqual(send.payload, { deviceId: "ph-mihai", phoneNumber: FRIEND, message: "From Mihai's phone" });
      await composerSettled(app, "");
    });

    await t.test("an old phone app cannot seal, and an offline phone queues the text", async () => {
      await pickSender(app, "ph-galaxy");
      assert.deepEqual(await encryptToggle(app), { pressed: "false", disabled: true, label: "Encrypt for my phone", hint: OLD_APP });
      assert.equal(await encryptTooltip(app), OLD_APP);
      const shown = await toasts();
      await sendFromComposer(app, "Held for later");
      assert.deepEqual(await newToasts(app, shown), [
        { type: "default", text: "The phone is disconnected. The text goes out as soon as it's back, for up to 3 days." },
      ]);
      await composerSettled(app, "");
      const [send] = (await sendEvents(server)).slice(-1);
      assert.equal(send.outcome, "queued");
      assert.equal("subscriptionId" in send.payload, false);
    });

    await t.test("a sealed text is opened by the phone and shows as sent", async () => {
      await pickSender(app, "ph-pixel");
      const toggle = await app.driver.findElement(By.css("[data-testid=encrypt-toggle]"));
      await toggle.click();
      assert.deepEqual(await encryptToggle(app), {
        pressed: "true",
        disabled: false,
        label: "Encrypted for my phone",
        hint: "Encrypted for my phone",
      });
      const seen = (await sendEvents(server)).length;
      // WebDriver types only characters of the basic plane; emoji are covered by the unit tests.
      const secret = "Sealed: the key is under the mat, ș and ț";
      await sendFromComposer(app, secret);
      const [send] = await newSends(server, seen);
      assert.equal(send.payload.message, "[E2E encrypted]");
      assert.equal(send.payload.isE2EEncrypted, true);
      assert.equal(send.payload.subscriptionId, 2);
      assert.deepEqual(Object.keys(send.payload), [
        "deviceId",
        "phoneNumber",
        "message",
        "isE2EEncrypted",
        "encryptedPayload",
        "subscriptionId",
      ]);
      const envelope = JSON.parse(Buffer.from(send.payload.encryptedPayload, "base64").toString("utf8"));
      assert.deepEqual(Object.keys(envelope), ["v", "k", "iv", "ct", "t"]);
      assert.equal(envelope.v, 2);
      assert.equal(Buffer.from(envelope.iv, "base64").length, 12);
      assert.equal(Buffer.from(envelope.t, "base64").length, 16);
      await composerSettled(app, "");

      // The phone opened it: the server keeps the opened text, and the bubble reaches "Delivered".
      const bubble = await waitFor(
        async () => {
          const newest = await newestOutgoing(app);
          return newest?.status === uiText("messages.status.delivered") ? newest : null;
        },
        { what: "the sealed text delivered" },
      );
      assert.equal(bubble.text, "Encrypted text, readable only on the phone");
      const get = await restClient();
      const page = await get(`/messages?phoneNumber=${encodeURIComponent(FRIEND)}&page=1&limit=5`);
      const record = page.data.find((message) => message.id === bubble.id);
      assert.equal(record.message, secret);
      assert.equal(record.isE2EEncrypted, true);
      assert.equal(record.status, "delivered");

      await toggle.click();
      assert.equal((await encryptToggle(app)).pressed, "false");
    });

    await t.test("refused sends show one toast each and keep the text", async () => {
      const cases = [
        [
          { unlinked: true },
          "Your phone turned off access for the dashboard. Turn it back on in the Kestrelin app (Connections).",
        ],
        [{ message: "Daily limit reached for this number." }, "Daily limit reached for this number."],
        [{}, "The text didn't reach your phone. Try again."],
        [{ as: "error" }, "The text didn't reach your phone. Try again."],
      ];
      for (const [failure, expected] of cases) {
        await server.failNextSend(failure);
        const shown = await toasts();
        await sendFromComposer(app, "Try this one");
        assert.deepEqual(await newToasts(app, shown), [{ type: "error", text: expected }], JSON.stringify(failure));
        await composerSettled(app, "Try this one");
      }
    });

    await t.test("a send without an answer empties the box and warns after 15 s", async () => {
      await server.silenceNextSend();
      const shown = await toasts();
      await sendFromComposer(app, "Anyone there?");
      assert.deepEqual(await newToasts(app, shown, { timeout: 25000, what: "the no-answer warning" }), [
        { type: "warning", text: "No answer from Kestrelin yet. Check the conversation before sending again." },
      ]);
      await composerSettled(app, "");
    });

    await t.test("Ctrl+N opens the new-text dialog, and its send opens the new conversation", async () => {
      await app.driver.findElement(By.css("[data-testid=conversation-title]")).click();
      await app.driver.actions().keyDown(Key.CONTROL).sendKeys("n").keyUp(Key.CONTROL).perform();
      const number = await waitFor(
        async () => (await app.driver.findElements(By.css("[data-testid=new-text-dialog] input[name=to]")))[0],
        { what: "the new-text dialog" },
      );
      assert.equal(await app.script(`return document.activeElement?.name`), "to");
      await number.sendKeys("+1 (415) 555-0199");
      await app.driver.findElement(By.css("[data-testid=new-text-dialog] textarea[name=message]")).sendKeys("Hello from the desktop");
      const seen = (await sendEvents(server)).length;
      await app.driver.findElement(By.css("[data-testid=new-text-send]")).click();
      const [send] = await newSends(server, seen);
      assert.deepEqual(send.payload, { deviceId: "ph-pixel", phoneNumber: "+14155550199", message: "Hello from the desktop" });
      await waitFor(
        async () =>
          (await app.driver.findElements(By.css(`[data-testid=conversation-view][data-number="+14155550199"]`))).length === 1 &&
          (await app.driver.findElements(By.css("[data-testid=new-text-dialog]"))).length === 0,
        { what: "the new conversation in place of the dialog" },
      );
    });

    await t.test("without the live connection the send is refused and the text stays", async () => {
      await server.disconnectClients();
      await waitFor(async () => (await app.driver.findElement(By.css("[data-testid=live-status]")).getText()).includes(uiText("live.offline")), {
        what: "the offline badge",
      });
      const seen = (await sendEvents(server)).length;
      const shown = await toasts();
      await sendFromComposer(app, "Are you there?");
      assert.deepEqual(await newToasts(app, shown), [
        { type: "error", text: "Not connected to Kestrelin. Check your internet connection and try again." },
      ]);
      await composerSettled(app, "Are you there?");
      assert.equal((await sendEvents(server)).length, seen, "nothing went to the server");
      await assertAccessible(app, "the reply box with a text, offline, with an error toast");
    });

    // Every step above showed exactly the toasts it expected, and nothing came later.
    assert.equal((await toastLog(app)).length, 7);
  });
});
