import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { App } from "../lib/app.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { makeHome } from "../lib/home.mjs";
import { signInThroughForm, waitForSignedIn } from "../lib/screens.mjs";
import { waitFor } from "../lib/wait.mjs";
import { assertAccessible } from "../lib/audit.mjs";
import { uiText } from "../lib/catalog.mjs";

// The phones panel at the foot of the sidebar, in the real window, for an account that starts
// without phones and gets two while the program runs; then a restart with the same home.

const EMPTY = { email: "empty@kestrelin.test", password: "kestrelin-demo" };
const STORE = "https://play.google.com/store/apps/details?id=io.kestrelin.app";

let server;
before(async () => (server = await DevServer.startFresh()));
after(() => server?.stop());

/** What the panel shows: open or not, the header's count, and each row's lines. */
function panel(app) {
  return app.script(`
    const section = document.querySelector("[data-testid=phones-panel]");
    if (!section) return null;
    const text = (root, id) => root.querySelector("[data-testid=" + id + "]")?.textContent.trim() ?? null;
    return {
      expanded: section.querySelector("[data-testid=phones-toggle]").getAttribute("aria-expanded"),
      count: text(section, "phones-count"),
      rows: [...section.querySelectorAll("[data-testid=phone-row]")].map((row) => ({
        name: text(row, "phone-name"),
        online: row.querySelector("[data-testid=phone-dot]").getAttribute("data-online"),
        state: text(row, "phone-state"),
        conditions: text(row, "phone-conditions"),
      })),
    };`);
}

function panelShows(app, check, what) {
  return waitFor(
    async () => {
      const shown = await panel(app);
      return shown && check(shown) ? shown : null;
    },
    { what },
  );
}

test("the panel lists the phones with their state and conditions and stays closed after a restart", async () => {
  const home = await makeHome("phones");
  let app = await App.start({ home, name: "phones" });
  try {
    await app.connect();
    await signInThroughForm(app, EMPTY);

    // No phone yet: the panel starts open and points to the phone app.
    await panelShows(app, (p) => p.expanded === "true" && p.count === null, "the open panel");
    const getApp = await waitFor(
      async () => (await app.driver.findElements(By.xpath(`//button[normalize-space(.)='${uiText("phones.getApp")}']`)))[0],
      { what: "the store button" },
    );
    assert.ok((await app.driver.findElement(By.css("[data-testid=phones-empty]")).getText()).includes(uiText("phones.emptyTitle")));
    await assertAccessible(app, "the phones panel without a phone");
    await getApp.click();
    assert.deepEqual(await waitFor(async () => (await app.home.openedUrls()).length && app.home.openedUrls()), [STORE]);

    // Two phones are linked while the program runs; the live connection brings them in.
    const ninetyMinutesAgo = new Date(Date.now() - 90 * 60_000).toISOString();
    await server.addPhone({ email: EMPTY.email, id: "ph-work", name: "Work phone", isDefault: true, isOnline: true });
    await server.addPhone({
      email: EMPTY.email,
      id: "ph-dad",
      name: "Dad's phone",
      isDefault: false,
      isOnline: false,
      lastSeenAt: ninetyMinutesAgo,
      isOwner: false,
      dashboardAccess: false,
    });
    const shown = await panelShows(app, (p) => p.rows.length === 2, "both phones in the panel");
    assert.equal(shown.count, uiText("phones.count", { online: 1, total: 2 }));
    assert.deepEqual(shown.rows, [
      { name: "Work phone", online: "true", state: uiText("phones.online"), conditions: null },
      {
        name: "Dad's phone",
        online: "false",
        state: uiText("phones.lastSeen", { when: "1 hour ago" }),
        conditions: `${uiText("phones.shared")} · ${uiText("phones.unlinked")}`,
      },
    ]);
    assert.ok(
      (await app.driver.findElement(By.css("[data-testid=phones-panel]")).getText()).includes(uiText("phones.default")),
      "the main phone carries its badge",
    );
    await assertAccessible(app, "the phones panel with its conditions");

    // A status event flips the dot in place, without fetching the list again.
    const fetched = (await server.counts())["/_api/devices"];
    await server.setPhoneOnline("ph-dad", true);
    const online = await panelShows(app, (p) => p.count === uiText("phones.count", { online: 2, total: 2 }), "the second phone online");
    assert.equal(online.rows[1].state, uiText("phones.online"));
    assert.equal((await server.counts())["/_api/devices"], fetched);

    // Closing the panel is remembered across a restart.
    await app.driver.findElement(By.css("[data-testid=phones-toggle]")).click();
    await panelShows(app, (p) => p.expanded === "false" && p.rows.length === 0, "the closed panel");
    await app.stop();

    app = await App.start({ home, name: "phones-again" });
    await app.connect();
    await waitForSignedIn(app);
    const again = await panelShows(app, (p) => p.count !== null, "the panel after the restart");
    assert.equal(again.expanded, "false");
    assert.deepEqual(again.rows, []);
    assert.equal(again.count, "2 of 2 connected");
  } finally {
    await app.stop();
  }
});
