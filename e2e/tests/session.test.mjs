import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { readdir, readFile, stat } from "node:fs/promises";
import path from "node:path";
import { withApp } from "../lib/fixture.mjs";
import { App } from "../lib/app.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { forgetToken, storedToken, storeToken } from "../lib/keyring.mjs";
import { makeHome } from "../lib/home.mjs";
import { waitForScreen } from "../lib/screens.mjs";

const email = "demo@kestrelin.test";
const password = "kestrelin-demo";

let server;
before(async () => {
  server = await DevServer.start();
});
after(() => server.stop());
beforeEach(async () => {
  await server.reset();
  await forgetToken();
});

// The page runs its own session start when it loads. Each test lets it settle on a screen before
// calling the session commands itself, so the page's calls never interleave with the test's.

/** Every file under a folder, with its contents. */
async function filesUnder(folder) {
  const found = [];
  for (const entry of await readdir(folder, { recursive: true })) {
    const file = path.join(folder, entry);
    if ((await stat(file)).isFile()) found.push([file, await readFile(file)]);
  }
  return found;
}

test("sign-in, restore at the next start, and sign-out, with the refresh token kept in the keyring", async () => {
  const home = await makeHome("session");
  const tokens = new Set();
  let app = await App.start({ args: ["--hidden"], home });
  try {
    await app.connect();
    await waitForScreen(app, "signed-out");
    // Nothing stored: restore answers without asking the server.
    assert.deepEqual(await app.invoke("session_restore", { lang: "en" }), { ok: true, value: "signed-out" });
    assert.deepEqual(await server.counts(), {});

    const signedIn = await app.invoke("session_login", { email: `  ${email} `, password, lang: "en" });
    assert.equal(signedIn.ok, true);
    assert.equal(signedIn.value.email, email);
    const stored = await storedToken();
    assert.ok(stored, "the refresh token is in the keyring");
    tokens.add(stored);

    const me = await app.invoke("api_request", { method: "GET", path: "/auth/me", lang: "en" });
    assert.equal(me.value.email, email);
    const token = await app.invoke("session_token", { lang: "en" });
    assert.equal(typeof token.value, "string");
    tokens.add(token.value);
  } finally {
    await app.stop();
  }

  // A new start signs in again from the keyring alone.
  app = await App.start({ args: ["--hidden"], home });
  try {
    await app.connect();
    await waitForScreen(app, "signed-in");
    assert.deepEqual(await app.invoke("session_restore", { lang: "en" }), { ok: true, value: "signed-in" });
    const rotated = await storedToken();
    assert.ok(rotated && rotated !== [...tokens][0], "the refresh rotated the stored token");
    tokens.add(rotated);
    tokens.add((await app.invoke("session_token", { lang: "en" })).value);

    assert.deepEqual(await app.invoke("session_logout", { lang: "en" }), { ok: true, value: null });
    assert.equal(await storedToken(), null);
    assert.deepEqual(await app.invoke("session_restore", { lang: "en" }), { ok: true, value: "signed-out" });
  } finally {
    await app.stop();
  }

  // No token ever reaches a file of the program or its output.
  const secrets = [...tokens].filter(Boolean);
  assert.ok(secrets.length >= 3);
  for (const [file, contents] of await filesUnder(home.home)) {
    for (const secret of secrets) {
      assert.equal(contents.includes(secret), false, `a token in ${file}`);
      assert.equal(contents.includes(password), false, `the password in ${file}`);
    }
  }
  for (const secret of [...secrets, password]) {
    assert.equal(app.stdout.includes(secret) || app.stderr.includes(secret), false);
  }
});

test("a refused sign-in answers the server's own words and keeps the session that was there", async () => {
  await withApp({ args: ["--hidden"], name: "refused" }, async (app) => {
    await waitForScreen(app, "signed-out");
    assert.equal((await app.invoke("session_login", { email, password, lang: "en" })).ok, true);
    const before = await storedToken();

    const wrong = await app.invokeText("session_login", { email, password: "nope", lang: "ro" });
    assert.match(wrong, /^error \{"body":\{.*\},"code":"INVALID_CREDENTIALS","message":"E-mail sau parolă greșită\.","status":401\}$/);
    assert.equal(await storedToken(), before);
    assert.equal((await app.invoke("api_request", { method: "GET", path: "/auth/me", lang: "en" })).ok, true);

    await server.control("fail", { prefix: "/_api/auth/login", status: 200, body: { user: { id: "x" } } });
    const empty = await app.invoke("session_login", { email, password, lang: "en" });
    assert.deepEqual(empty.error, {
      body: null,
      code: "LOCAL",
      message: "The server's answer had no tokens.",
      status: 0,
    });
    assert.equal(await storedToken(), before);
  });
});

test("restore keeps the stored token when the server is down, and drops it when the server refuses it", async () => {
  await withApp({ args: ["--hidden"], name: "restore" }, async (app) => {
    await waitForScreen(app, "signed-out");
    await storeToken("not-a-token-the-server-knows");
    await server.stop();
    try {
      const down = await app.invoke("session_restore", { lang: "en" });
      assert.equal(down.ok, false);
      assert.equal(down.error.code, "NETWORK");
      assert.equal(down.error.status, 0);
      assert.equal(await storedToken(), "not-a-token-the-server-knows");
    } finally {
      await server.start();
    }
    assert.deepEqual(await app.invoke("session_restore", { lang: "en" }), { ok: true, value: "signed-out" });
    assert.equal(await storedToken(), null);
  });
});

test("sign-out with the server unreachable still ends the session", async () => {
  await withApp({ args: ["--hidden"], name: "logout-down" }, async (app) => {
    await waitForScreen(app, "signed-out");
    assert.equal((await app.invoke("session_login", { email, password, lang: "en" })).ok, true);
    await server.stop();
    try {
      assert.deepEqual(await app.invoke("session_logout", { lang: "en" }), { ok: true, value: null });
      assert.equal(await storedToken(), null);
      const after = await app.invoke("api_request", { method: "GET", path: "/auth/me", lang: "en" });
      assert.deepEqual(after.error, { body: null, code: "SIGNED_OUT", message: "signed-out", status: 401 });
    } finally {
      await server.start();
    }
  });
});

test("the proxy refuses methods and addresses outside its rules without sending anything", async () => {
  await withApp({ args: ["--hidden"], name: "proxy" }, async (app) => {
    await waitForScreen(app, "signed-out");
    assert.equal((await app.invoke("session_login", { email, password, lang: "en" })).ok, true);
    await server.reset();
    for (const [method, requestPath, message] of [
      ["get", "/auth/me", "This method can't be used."],
      ["HEAD", "/auth/me", "This method can't be used."],
      ["GET", "/auth/refresh", "This address can't be used."],
      ["POST", "/auth/refreshes", "This address can't be used."],
      ["GET", "//devices", "This address can't be used."],
      ["GET", "/messages/../devices", "This address can't be used."],
      ["GET", `/${"a".repeat(2047)}`, "This address can't be used."],
    ]) {
      const answer = await app.invoke("api_request", { method, path: requestPath, lang: "en" });
      assert.deepEqual(answer.error, { body: null, code: "LOCAL", message, status: 0 }, `${method} ${requestPath}`);
    }
    assert.deepEqual(await server.counts(), {});
    const page = await app.invoke("api_request", { method: "GET", path: "/messages?page=1&limit=2", lang: "en" });
    assert.equal(page.value.data.length, 2);
    const missing = await app.invoke("api_request", { method: "DELETE", path: "/messages/nope", lang: "ro" });
    assert.equal(missing.error.status, 404);
    assert.equal(typeof missing.error.message, "string");
  });
});
