import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { App } from "../lib/app.mjs";
import { serverOrigin } from "../lib/paths.mjs";
import { waitFor } from "../lib/wait.mjs";

let app;
before(async () => {
  app = await App.start({ name: "bridge" });
  await app.connect();
});
after(() => app.stop());

test("server_info answers the five keys in their order", async () => {
  const text = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__KESTRELIN__.invoke("server_info", {}).then((v) => done(JSON.stringify(v)));`,
  );
  assert.equal(
    text,
    JSON.stringify({
      apiBase: `${serverOrigin}/_api`,
      socketUrl: serverOrigin,
      isProduction: false,
      version: "1.0.0",
      store: false,
    }),
  );
});

test("the bridge refuses malformed calls without running the command", async () => {
  const cases = [
    ["Server_info", {}, "unknown command 'Server_info'"],
    [" server_info", {}, "unknown command ' server_info'"],
    ["server_info ", {}, "unknown command 'server_info '"],
    ["no_such_command", {}, "unknown command 'no_such_command'"],
    ["set_close_to_tray", {}, "command set_close_to_tray: missing argument 'enabled'"],
    ["set_close_to_tray", { enabled: "false" }, "command set_close_to_tray: argument 'enabled' must be a boolean"],
    ["store_notify", { title: 1, body: "b" }, "command store_notify: argument 'title' must be a string"],
    ["session_logout", {}, "command session_logout: missing argument 'lang'"],
    ["shell:open_url", {}, "command shell:open_url: missing argument 'url'"],
    ["shell:nope", {}, "unknown command 'shell:nope'"],
  ];
  for (const [name, args, message] of cases) {
    assert.deepEqual(await app.invoke(name, args), { ok: false, error: message }, name);
  }
  // A refused set_close_to_tray left the flag alone: a close request still hides the window.
  await app.requestClose();
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(app.child.exitCode, null);
});

test("store_notify is refused with its message", async () => {
  assert.deepEqual(await app.invoke("store_notify", { title: "t", body: "b" }), {
    ok: false,
    error: "only for the Microsoft Store package",
  });
});

test("the page's own scripts and dynamic imports run, inline scripts do not", async () => {
  // The start-up passes the loading state only once the adapter module, loaded on demand by the
  // main script, has answered; a failed import would end in the broken state instead.
  const loading = "Opening Kestrelin…";
  await waitFor(
    async () => {
      const text = await app.script(`return document.querySelector("#root").innerText;`);
      return text.length > 0 && !text.includes(loading) ? text : null;
    },
    { what: "the start-up to pass the loading state" },
  );
  assert.doesNotMatch(await app.script(`return document.body.innerText;`), /couldn't start/);

  const blocked = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__inlineRan = false;
     const script = document.createElement("script");
     script.textContent = "window.__inlineRan = true";
     document.body.appendChild(script);
     const button = document.createElement("button");
     button.setAttribute("onclick", "window.__inlineRan = true");
     document.body.appendChild(button);
     button.click();
     setTimeout(() => done(window.__inlineRan), 200);`,
  );
  assert.equal(blocked, false);

  const policy = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     fetch("/index.html").then((r) => done(r.headers.get("content-security-policy")), (e) => done("ERR " + e));`,
  );
  assert.match(policy, /script-src 'self';/);
  assert.match(policy, new RegExp(`connect-src 'self' ${serverOrigin} ws://127\\.0\\.0\\.1:\\d+;`));
});

test("the theme script and every file the page loads come from the program's own origin", async () => {
  const origins = await app.script(
    `return [
       location.href,
       ...[...document.scripts].filter((s) => s.src).map((s) => s.src),
       ...[...document.styleSheets].map((s) => s.href),
       ...[...document.querySelectorAll("link[rel=icon]")].map((l) => l.href),
     ].filter(Boolean).map((u) => new URL(u).origin);`,
  );
  assert.ok(origins.length >= 4, JSON.stringify(origins));
  for (const origin of origins) assert.equal(origin, "kestrelin://app");
  assert.equal(
    await app.script(`return [...document.scripts].filter((s) => s.src).map((s) => new URL(s.src).pathname)[0];`),
    "/theme-init.js",
  );
});
