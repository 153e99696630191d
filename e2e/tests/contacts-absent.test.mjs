import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { withApp } from "../lib/fixture.mjs";
import { assertAccessible } from "../lib/audit.mjs";
import { startPrivateBus } from "../lib/bus.mjs";
import { rowState, waitForList } from "../lib/conversations.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { signInThroughForm, waitForSignedIn } from "../lib/screens.mjs";
import { openSettings } from "../lib/settings.mjs";

// On a session bus that starts no service, the desktop's address book is absent: the program
// shows numbers, says nothing on its outputs, and the settings' contacts section stays usable.

let server;
before(async () => (server = await DevServer.startFresh()));
after(() => server?.stop());

const ANA = "+40721555001";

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
