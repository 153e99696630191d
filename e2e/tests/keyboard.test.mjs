import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { withApp } from "../lib/fixture.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { assertAccessible, assertFocusVisible } from "../lib/audit.mjs";
import { demo, waitForSignIn, waitForSignedIn } from "../lib/screens.mjs";
import { newSends, sendEvents } from "../lib/compose.mjs";
import { FileChooser } from "../lib/fileChooser.mjs";
import { waitFor } from "../lib/wait.mjs";

// The program used with the keyboard alone, in the real window: every step is keys sent to
// whatever has the focus, and at every step the focus shows (3:1 against what it is drawn on)
// and lands where a user expects it. One program start serves the whole walk, in order.

const FRIEND = "+40711000300";
// A contact in the vCard file that the walk imports.
const CONTACT = { name: "Ana Pop", number: "+40711000301" };

let server;
let folder;
let chooser;
before(async () => {
  server = await DevServer.startFresh();
  folder = await mkdtemp(path.join(tmpdir(), "kestrelin-keyboard-"));
  const file = path.join(folder, "contacts.vcf");
  await writeFile(file, `BEGIN:VCARD\r\nVERSION:3.0\r\nFN:${CONTACT.name}\r\nTEL:${CONTACT.number}\r\nEND:VCARD\r\n`);
  chooser = await FileChooser.start([file]);
});
after(async () => {
  await chooser?.stop();
  await server?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

/** The focused element's marks: tag, name, role, test id, data-number. */
const focused = (app) =>
  app.script(`const e = document.activeElement;
    return e && e !== document.body ? {
      tag: e.tagName.toLowerCase(), name: e.getAttribute("name"), role: e.getAttribute("role"),
      testid: e.dataset.testid ?? null, number: e.dataset.number ?? null,
      text: e.textContent.trim().slice(0, 60), label: e.getAttribute("aria-label"),
    } : null;`);

/** Presses keys on whatever has the focus. */
const press = (app, ...keys) => app.driver.actions().sendKeys(...keys).perform();

/** Presses `key` while `modifier` is held, and lets the modifier go. */
const chord = (app, modifier, key) => app.driver.actions().keyDown(modifier).sendKeys(key).keyUp(modifier).perform();

/** Waits until the focus is on an element for which `is` holds; gives its marks. */
const focusOn = (app, is, what) => waitFor(async () => {
  const now = await focused(app);
  return now && is(now) ? now : null;
}, { what: `the focus on ${what}` });

/**
 * Presses `key` until `is` holds for the focused element (no press when it holds already), checking that every element the focus
 * passes on the way shows it. At most `limit` presses.
 */
async function moveFocusTo(app, key, is, what, limit = 40, modifier = null) {
  const already = await focused(app);
  if (already && is(already)) return already;
  for (let step = 0; step < limit; step++) {
    if (modifier) await chord(app, modifier, key);
    else await press(app, key);
    const now = await focused(app);
    if (now) await assertFocusVisible(app, `${now.tag} ${now.label ?? now.name ?? now.text} on the way to ${what}`);
    if (now && is(now)) return now;
  }
  throw new Error(`${what} not reached in ${limit} presses of the key`);
}

test("keyboard alone: sign in, open and answer a conversation, the new-text dialog, the language, sign out", async (t) => {
  await server.injectText({ phoneNumber: FRIEND, message: "Call me when you can", deviceId: "ph-pixel" });

  await withApp({ name: "keyboard", env: FileChooser.env }, async (app) => {
    await t.test("a failed sign-in puts the focus on its reason; the next one signs in", async () => {
      await waitForSignIn(app);
      await focusOn(app, (e) => e.name === "email", "the e-mail field");
      await press(app, demo.email);
      await press(app, Key.TAB);
      await focusOn(app, (e) => e.name === "password", "the password field, next after the e-mail");
      await press(app, "not-the-password", Key.ENTER);
      await focusOn(app, (e) => e.role === "alert", "the failure's reason");
      await assertFocusVisible(app, "the failure's reason");
      await assertAccessible(app, "the sign-in screen with its error, focused");

      await press(app, Key.TAB);
      await focusOn(app, (e) => e.name === "email", "the e-mail field after the reason");
      await press(app, Key.TAB);
      await focusOn(app, (e) => e.name === "password", "the password field");
      await chord(app, Key.CONTROL, "a");
      await press(app, Key.BACK_SPACE, demo.password, Key.ENTER);
      await waitForSignedIn(app);
    });

    await t.test("the keyboard starts at the search, the typed number filters, Enter opens the conversation in the reply box", async () => {
      // No caret blinks in a field the user did not choose: the list holds the focus, and its first stop is the search.
      await focusOn(app, (e) => e.tag === "section", "the conversation list, where the keyboard starts after the sign-in");
      await press(app, Key.TAB);
      await focusOn(app, (e) => e.name === "conversation-search", "the search field, the first stop after the sign-in");
      await assertFocusVisible(app, "the search field");
      await press(app, FRIEND);
      await moveFocusTo(app, Key.TAB, (e) => e.number === FRIEND, `the row of ${FRIEND}`, 4);
      await press(app, Key.ENTER);
      await focusOn(app, (e) => e.testid === "composer-text", "the reply box of the opened conversation");
      await assertFocusVisible(app, "the reply box");

      const seen = (await sendEvents(server)).length;
      await press(app, "Coming now", Key.ENTER);
      const [send] = await newSends(server, seen);
      assert.equal(send.payload.message, "Coming now");
      assert.equal(send.payload.phoneNumber, FRIEND);
      await waitFor(() => app.script(`return document.activeElement?.value === ""`), { what: "the emptied reply box" });
      await focusOn(app, (e) => e.testid === "composer-text", "the reply box after the send");
    });

    await t.test("a text's actions open from the keyboard, and Escape comes back to their button", async () => {
      await moveFocusTo(app, Key.TAB, (e) => e.testid === "text-actions", "the newest text's actions button", 6, Key.SHIFT);
      await press(app, Key.ENTER);
      await focusOn(app, (e) => e.role === "menuitem", "the actions menu's first item");
      await assertFocusVisible(app, "the actions menu's first item");
      await assertAccessible(app, "a text's actions menu");
      await press(app, Key.ESCAPE);
      await focusOn(app, (e) => e.testid === "text-actions", "the actions button after the menu");
      await moveFocusTo(app, Key.TAB, (e) => e.testid === "composer-text", "the reply box", 6);
    });

    await t.test("Ctrl+N opens the new-text dialog at its number; Escape gives the focus back to the reply box", async () => {
      await chord(app, Key.CONTROL, "n");
      await focusOn(app, (e) => e.name === "to", "the new-text dialog's number field");
      await assertFocusVisible(app, "the number field");
      await assertAccessible(app, "the new-text dialog");
      await press(app, Key.ESCAPE);
      await focusOn(app, (e) => e.testid === "composer-text", "the reply box, which had the focus before the dialog");
    });

    await t.test("Ctrl+F puts the keyboard in the search; the arrows reach a text found and Enter opens it; Escape empties the search", async () => {
      await chord(app, Key.CONTROL, "f");
      await focusOn(app, (e) => e.name === "conversation-search", "the search field after Ctrl+F");
      await assertFocusVisible(app, "the search field");
      await chord(app, Key.CONTROL, "a");
      await press(app, Key.BACK_SPACE, "CALL ME WHEN");
      await waitFor(() => app.script(`return document.querySelectorAll("[data-testid=text-result]").length > 0`), {
        what: "a text found",
      });
      await moveFocusTo(app, Key.ARROW_DOWN, (e) => e.testid === "text-result", "the first text found", 3);
      await assertAccessible(app, "the texts found, one focused");
      await press(app, Key.ENTER);
      await waitFor(
        () =>
          app.script(`return document.querySelector("[data-testid=conversation-view]")?.dataset.number === arguments[0]
            && !!document.querySelector("[data-highlighted=true]")`, FRIEND),
        { what: "the conversation open at the text found" },
      );
      await chord(app, Key.CONTROL, "f");
      await focusOn(app, (e) => e.name === "conversation-search", "the search field again");
      await press(app, Key.ESCAPE);
      await waitFor(() => app.script(`return document.activeElement?.value === ""`), { what: "the emptied search" });
      await focusOn(app, (e) => e.name === "conversation-search", "the search field, still focused once emptied");
    });

    await t.test("the settings open from their button; the arrows choose the language; Escape comes back to the button", async () => {
      await moveFocusTo(app, Key.TAB, (e) => e.testid === "settings-button", "the settings button", 60, Key.SHIFT);
      await press(app, Key.ENTER);
      await waitFor(() => app.script(`return !!document.querySelector("[role=dialog] [data-setting=settings-tray]")`), {
        what: "the settings dialog",
      });
      const english = await moveFocusTo(app, Key.TAB, (e) => e.role === "radio" && e.text === "English", "the language choice", 6);
      assert.ok(english);
      await press(app, Key.ARROW_RIGHT);
      await focusOn(app, (e) => e.role === "radio" && e.text === "Română", "the next language");
      // Space chooses the focused option where the arrow alone did not (a key let go at once).
      if ((await app.script(`return document.activeElement.getAttribute("aria-checked")`)) !== "true") await press(app, Key.SPACE);
      await waitFor(async () => (await app.script(`return document.documentElement.lang`)) === "ro", { what: "the Romanian UI" });
      await assertFocusVisible(app, "the chosen language");
      await assertAccessible(app, "the settings dialog in Romanian");
      await press(app, Key.ESCAPE);
      await focusOn(app, (e) => e.testid === "settings-button", "the settings button after the dialog");
      await assertFocusVisible(app, "the settings button");
    });

    await t.test("contacts imported from the settings; a name typed for a new text suggests its number, chosen by the arrows and Enter; Escape closes the suggestions alone", async () => {
      await press(app, Key.ENTER);
      await waitFor(() => app.script(`return !!document.querySelector("[role=dialog] [data-setting=settings-contacts]")`), {
        what: "the settings dialog again",
      });
      await moveFocusTo(app, Key.TAB, (e) => e.testid === "contacts-import", "the contacts import button", 30);
      await press(app, Key.ENTER);
      await waitFor(() => app.script(`return !!document.querySelector("[data-testid=contacts-imported]")`), {
        what: "the imported contacts counted",
      });
      await press(app, Key.ESCAPE);
      await focusOn(app, (e) => e.testid === "settings-button", "the settings button after the dialog");

      await chord(app, Key.CONTROL, "n");
      await focusOn(app, (e) => e.name === "to", "the new-text dialog's number field");
      await press(app, "ana");
      const options = `document.querySelectorAll("[data-testid=contact-suggestions] [role=option]")`;
      await waitFor(() => app.script(`return ${options}.length === 1`), { what: "the contact suggested" });
      await press(app, Key.ARROW_DOWN);
      await waitFor(
        () => app.script(`return document.activeElement.getAttribute("aria-activedescendant") === ${options}[0].id`),
        { what: "the suggestion marked active" },
      );
      await assertFocusVisible(app, "the number field with a suggestion active");
      await assertAccessible(app, "the suggestions with one active, in Romanian");
      await press(app, Key.ENTER);
      await waitFor(() => app.script(`return document.activeElement?.value === arguments[0]`, CONTACT.number), {
        what: "the chosen number in the field, which keeps the focus",
      });
      assert.equal(await app.script(`return ${options}.length`), 0);

      // Escape with suggestions open closes them, not the dialog; the next one closes the dialog.
      await chord(app, Key.CONTROL, "a");
      await press(app, Key.BACK_SPACE, "ana");
      await waitFor(() => app.script(`return ${options}.length === 1`), { what: "the contact suggested again" });
      await press(app, Key.ESCAPE);
      await waitFor(() => app.script(`return ${options}.length === 0`), { what: "the suggestions closed" });
      await focusOn(app, (e) => e.name === "to", "the number field, in the dialog still open");
      assert.equal(await app.script(`return document.activeElement.value`), "ana");
      await press(app, Key.ESCAPE);
      await focusOn(app, (e) => e.testid === "settings-button", "the settings button after the new-text dialog");
    });

    await t.test("the account menu shows where the keyboard is, and its third item signs out", async () => {
      await moveFocusTo(app, Key.TAB, (e) => e.testid === "account-button", "the account button", 3);
      await press(app, Key.ENTER);
      await focusOn(app, (e) => e.role === "menuitem", "the menu's first item");
      await assertFocusVisible(app, "the account menu's first item");
      await assertAccessible(app, "the account menu, in Romanian");
      await press(app, Key.ARROW_DOWN);
      await assertFocusVisible(app, "the account menu's second item");
      await press(app, Key.ARROW_DOWN);
      const signOut = await app.script(
        `return [...document.querySelectorAll("[role=menu] [role=menuitem]")].indexOf(document.activeElement)`,
      );
      assert.equal(signOut, 2, "the third item, sign out, has the focus");
      await press(app, Key.ENTER);
      await waitForSignIn(app);
      await focusOn(app, (e) => e.name === "email", "the e-mail field of the sign-in screen");
    });
  });
});
