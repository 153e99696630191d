import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { withApp } from "../lib/fixture.mjs";
import { GatedServer } from "../lib/devserver.mjs";
import { forgetToken } from "../lib/keyring.mjs";
import { signInThroughForm, waitForSignIn } from "../lib/screens.mjs";
import { sleep, waitFor } from "../lib/wait.mjs";
import { uiText } from "../lib/catalog.mjs";
import {
  badgeHistory,
  badgeTooltip,
  liveBadgeText,
  probeData,
  probeFetches,
  recordBadge,
  waitForBadge,
  watchQuery,
} from "../lib/live.mjs";

// The live connection in the real window against the local service server's live side: the
// header's badge through losing and regaining the server, refused authentication, a
// server-ordered disconnect, and what live events do to the UI's queries. One program run.

let server;
before(async () => {
  server = await GatedServer.start();
  await server.reset();
  await forgetToken();
});
after(() => server?.close());

const MESSAGES = ["messages", "e2e"];
const PHONES = ["phones"];

const live = () => server.liveEvents();
const refreshes = async () => (await server.requests()).filter((r) => r.path === "/_api/auth/refresh").length;

/** Waits until the server holds one connection, authenticated or not as asked. */
function waitForSocket(authenticated) {
  return waitFor(
    async () => {
      const { sockets } = await live();
      return sockets.connected === 1 && sockets.authenticated === (authenticated ? 1 : 0);
    },
    { timeout: 20000, what: `one ${authenticated ? "authenticated" : "unauthenticated"} live connection` },
  );
}

test("the badge follows the live connection, and live events refresh the cache sparingly", async () => {
  await withApp({ name: "live" }, async (app) => {
    await waitForSignIn(app);
    await recordBadge(app);
    await signInThroughForm(app);
    await waitForBadge(app, uiText("live.online"));
    const history = await badgeHistory(app);
    const from = history.indexOf(uiText("live.connecting"));
    assert.ok(from >= 0, `the badge read "${uiText("live.connecting")}" first (${history.join(", ")})`);
    assert.deepEqual(history.slice(from), [uiText("live.connecting"), uiText("live.online")]);
    await waitForSocket(true);

    // The server goes away: "Not connected" with its hint; it comes back by itself.
    await server.stop();
    await waitForBadge(app, uiText("live.offline"));
    assert.equal(await badgeTooltip(app), "New texts appear as soon as the connection is back.");
    await server.start();
    await waitForBadge(app, uiText("live.online"), 40000);

    // Five texts within 100 ms cost one refetch of the texts, after the last of them.
    await watchQuery(app, MESSAGES);
    const before = await probeFetches(app, MESSAGES);
    await server.injectTexts(
      Array.from({ length: 5 }, (_, i) => ({ phoneNumber: "+40711000200", message: `burst ${i}` })),
    );
    await waitFor(async () => (await probeFetches(app, MESSAGES)) > before, { what: "the refetch of the texts" });
    // One more text, after the burst on the same connection: its refetch follows every event of it.
    await server.injectText({ phoneNumber: "+40711000201", message: "after" });
    await waitFor(async () => (await probeFetches(app, MESSAGES)) >= before + 2, { what: "the next refetch" });
    assert.equal(await probeFetches(app, MESSAGES), before + 2, "one refetch for the burst, one for the last text");

    // A phone going off line is written into the cached list; the list is not fetched again.
    await watchQuery(app, PHONES, { path: "/devices", pick: "devices" });
    const pixel = async () => (await probeData(app, PHONES)).find((p) => p.id === "ph-pixel");
    const { lastSeenAt } = await pixel();
    assert.ok(lastSeenAt, "the phone has a last-seen time of its own");
    const devices = (await server.counts())["/_api/devices"];
    await server.setPhoneOnline("ph-pixel", false, { lastSeenAt: null });
    await waitFor(async () => (await pixel()).isOnline === false, { what: "the phone off line in the cached list" });
    assert.equal((await pixel()).lastSeenAt, lastSeenAt, "a null lastSeenAt keeps the phone's own");
    await server.setPhoneOnline("ph-pixel", true, { lastSeenAt: "2026-12-15T12:00:00.000Z" });
    await waitFor(async () => (await pixel()).isOnline === true, { what: "the phone on line in the cached list" });
    assert.equal((await pixel()).lastSeenAt, "2026-12-15T12:00:00.000Z");
    assert.equal((await server.counts())["/_api/devices"], devices, "no request for the phone list");

    // Two refused authentications: one forced token (one refresh), then "Not connected" with
    // the connection still open.
    await server.refuseNextAuth(2);
    const refreshesBefore = await refreshes();
    const authsBefore = (await live()).counts.dashboard_auth ?? 0;
    await server.stop();
    await waitForBadge(app, uiText("live.offline"));
    await server.start();
    await waitFor(async () => ((await live()).counts.dashboard_auth ?? 0) >= authsBefore + 2, {
      timeout: 40000,
      what: "two authentications",
    });
    await waitForBadge(app, uiText("live.offline"));
    await waitForSocket(false);
    const outcomes = (await live()).events.filter((e) => e.event === "dashboard_auth").slice(-2);
    assert.deepEqual(outcomes.map((e) => e.outcome), ["auth_error", "auth_error"]);
    assert.equal(await refreshes(), refreshesBefore + 1, "exactly one forced token request");

    // Back online through a new connection, then the server ends it: that is final.
    await server.stop();
    await server.start();
    await waitForBadge(app, uiText("live.online"), 40000);
    await waitForSocket(true);
    const connects = (await live()).counts.connect;
    assert.equal(await server.disconnectClients(), 1);
    await waitForBadge(app, uiText("live.offline"));
    // Longer than the first few reconnection delays together: nothing comes back.
    await sleep(4000);
    assert.equal((await live()).counts.connect, connects);
    assert.equal(await liveBadgeText(app), uiText("live.offline"));
  });
});
