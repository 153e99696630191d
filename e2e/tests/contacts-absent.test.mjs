import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { By } from "selenium-webdriver";
import { withApp } from "../lib/fixture.mjs";
import { assertAccessible } from "../lib/audit.mjs";
import { startPrivateBus } from "../lib/bus.mjs";
import { uiText } from "../lib/catalog.mjs";
import { rowState, waitForList } from "../lib/conversations.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { FileChooser } from "../lib/fileChooser.mjs";
import { signInThroughForm, waitForSignedIn } from "../lib/screens.mjs";
import { closeSettings, openSettings, waitForToast } from "../lib/settings.mjs";
import { waitFor } from "../lib/wait.mjs";

// On a session bus that starts no service, the desktop's address book is absent: the program
// shows numbers, says nothing on its outputs, and the settings' contacts section stays usable:
// names then come from a vCard file exported from the phone, picked in the desktop's own file
// chooser (its portal, as a sandboxed or portal-using desktop has it).

let server;
before(async () => (server = await DevServer.startFresh()));
after(() => server?.stop());

const ANA = "+40721555001";
const BOGDAN = "+40721555002";

// As a phone exports them: vCard 2.1 with a quoted-printable name, 3.0 with a folded line, and
// one entry with no number, which cannot name anything.
const EXPORTED = [
  "BEGIN:VCARD", "VERSION:2.1", "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Pop;Ana;;;",
  "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ana Pop", "TEL;CELL:0721 555 001", "END:VCARD",
  "BEGIN:VCARD", "VERSION:3.0", "FN:Bogdan", "  Ionescu", "TEL;TYPE=CELL:+40 721-555-002", "END:VCARD",
  "BEGIN:VCARD", "VERSION:3.0", "FN:Nobody", "END:VCARD", "",
].join("\r\n");

async function signedIn(app) {
  await app.settled();
  await signInThroughForm(app);
  await waitForSignedIn(app);
  await waitForList(app);
}

test("without the address-book service every conversation shows its number and nothing fails", async () => {
  await server.reset();
  await server.control("messages", { phoneNumber: ANA, message: "Salut" });
  const bus = await startPrivateBus({ notifications: "plain" });
  try {
    await withApp({ name: "contacts-absent", env: bus.env }, async (app) => {
      await signedIn(app);
      assert.deepEqual(await app.invoke("contacts_lookup", { numbers: [ANA] }), { ok: true, value: {} });
      assert.equal((await rowState(app, ANA))?.title, ANA);
      await openSettings(app);
      await assertAccessible(app, "the settings with the contacts section");
      // The only line is the one of the missing keyring on this bare bus: no address-book line.
      assert.deepEqual(app.stderrLines().filter((line) => !line.startsWith("keychain: ")), []);
    });
  } finally {
    await bus.stop();
  }
});

test("a vCard file picked in the desktop's file chooser names the conversations; forgetting it brings the numbers back", async () => {
  await server.reset();
  for (const [phoneNumber, message] of [[ANA, "Salut"], [BOGDAN, "Bună"]]) {
    await server.control("messages", { phoneNumber, message });
  }
  const folder = await mkdtemp(path.join(tmpdir(), "kestrelin-vcard-"));
  const file = path.join(folder, "contacts.vcf");
  await writeFile(file, EXPORTED);
  const bus = await startPrivateBus({ notifications: "plain" });
  const chooser = await FileChooser.start([file], bus.env);
  const title = async (app, number) => (await rowState(app, number))?.title;
  try {
    await withApp({ name: "contacts-import", env: { ...bus.env, ...FileChooser.env } }, async (app) => {
      await signedIn(app);
      assert.equal(await title(app, ANA), ANA);

      await openSettings(app);
      await (await app.driver.findElement(By.css("[data-testid=contacts-import]"))).click();
      await waitForToast(app, uiText("contacts.importedSkipped", { imported: 2, skipped: 1 }));
      assert.deepEqual(await chooser.calls(), [
        { method: "OpenFile", title: uiText("contacts.chooseFile"), answer: file },
      ]);
      const count = await waitFor(
        () => app.script(`return document.querySelector("[data-testid=contacts-imported]")?.textContent`),
        { what: "the imported count" },
      );
      assert.equal(count, uiText("contacts.importedCount", { count: 2 }));
      await assertAccessible(app, "the contacts section with imported contacts");
      // Kept in the program's own data folder, readable by the user alone.
      const kept = path.join(app.home.env.XDG_DATA_HOME, "io.kestrelin.desktop", "imported-contacts.json");
      assert.equal((await stat(kept)).mode & 0o777, 0o600);
      await closeSettings(app);

      await waitFor(async () => (await title(app, ANA)) === "Ana Pop", { what: "the row of Ana named" });
      assert.equal(await title(app, BOGDAN), "Bogdan Ionescu");

      await openSettings(app);
      await (await app.driver.findElement(By.css("[data-testid=contacts-forget]"))).click();
      await waitForToast(app, uiText("contacts.forgotten"));
      await waitFor(
        () => app.script(`return !document.querySelector("[data-testid=contacts-imported]")`),
        { what: "no imported count" },
      );
      await closeSettings(app);
      await waitFor(async () => (await title(app, ANA)) === ANA, { what: "the row of Ana by its number" });
      assert.equal(await title(app, BOGDAN), BOGDAN);
      await assert.rejects(stat(kept), { code: "ENOENT" });
      assert.doesNotMatch(app.stdout + app.stderr, /Ana|Bogdan/);
    });
  } finally {
    await chooser.stop();
    await bus.stop();
    await rm(folder, { recursive: true, force: true });
  }
});
