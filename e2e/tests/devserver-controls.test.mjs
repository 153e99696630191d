import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { GatedServer } from "../lib/devserver.mjs";
import { serverOrigin } from "../lib/paths.mjs";

// The live controls of the local service server, through the client class the other files use
// (no program start): each method reaches its control, and what it changes shows in the REST data
// the program reads through the gate.

let server;
before(async () => {
  server = await GatedServer.start();
});
after(() => server.close());

async function rest(method, path, token) {
  const response = await fetch(`${serverOrigin}/_api${path}`, {
    method,
    headers: { "content-type": "application/json", ...(token && { authorization: `Bearer ${token}` }) },
    body: method === "POST" ? JSON.stringify({ email: "demo@kestrelin.test", password: "kestrelin-demo" }) : undefined,
  });
  return response.json();
}

test("every live control is reachable and shows in the data", async () => {
  await server.reset();
  const { accessToken: token } = await rest("POST", "/auth/login");
  const newest = async () => (await rest("GET", "/messages?page=1&limit=2", token)).data;
  const phone = async (id) => (await rest("GET", "/devices", token)).devices.find((p) => p.id === id);

  const one = await server.injectText({ phoneNumber: "+40711000100", message: "one" });
  assert.deepEqual((await newest())[0], one);
  const two = await server.injectTexts([{ hidden: true, message: "a" }, { phoneNumber: "+40711000101", encrypted: true }]);
  assert.deepEqual(two.map((m) => m.phoneNumber), ["[Hidden]", "+40711000101"]);
  assert.deepEqual(new Set((await newest()).map((m) => m.id)), new Set(two.map((m) => m.id)));

  await server.setPhoneOnline("ph-galaxy", true);
  assert.equal((await phone("ph-galaxy")).isOnline, true);
  await server.setDashboardAccess("ph-moto", true);
  assert.equal((await phone("ph-moto")).dashboardAccess, true);
  const added = await server.addPhone({ name: "Pixel 9" });
  assert.equal((await phone(added.id)).name, "Pixel 9");

  for (const call of [
    () => server.refuseNextAuth(2),
    () => server.silenceNextSend(),
    () => server.failNextSend({ as: "exception", unlinked: true }),
    () => server.failNextDelivery("No signal."),
    () => server.setDeliveryDelay(50),
  ]) {
    assert.equal(await call(), null);
  }
  assert.equal(await server.disconnectClients(), 0);
  const { total } = await server.seedConversations(10, 3);
  assert.equal((await rest("GET", "/messages?page=1&limit=1", token)).total, total);
  const live = await server.liveEvents();
  assert.deepEqual(live.sockets, { connected: 0, authenticated: 0 });
  assert.equal(live.counts.send_sms, 0);

  // The controls answer only at the server's own address, not through the gate.
  assert.equal((await fetch(`${serverOrigin}/_test/counts`)).status, 403);
  assert.equal((await server.counts())["/_api/messages"], 3);

  await server.reset();
  assert.equal((await phone("ph-galaxy")).isOnline, false);
  assert.equal(await phone(added.id), undefined);
});
