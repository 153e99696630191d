import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import path from "node:path";
import { startPrivateBus } from "../lib/bus.mjs";
import { withApp } from "../lib/fixture.mjs";
import { App } from "../lib/app.mjs";
import { binary } from "../lib/paths.mjs";
import { sleep, waitFor } from "../lib/wait.mjs";

test("start at login writes the exact entry, reports it, and removes it; an unpackaged build's package kind is unknown", async () => {
  await withApp({ args: ["--hidden"], name: "autostart" }, async (app) => {
    const entry = path.join(app.home.home, ".config/autostart/Kestrelin.desktop");
    assert.deepEqual(await app.invoke("shell:autostart_is_enabled", {}), { ok: true, value: false });
    assert.deepEqual(await app.invoke("shell:autostart_enable", {}), { ok: true, value: null });
    assert.equal(
      await readFile(entry, "utf8"),
      [
        "[Desktop Entry]",
        "Type=Application",
        "Version=1.0",
        "Name=Kestrelin",
        "Comment=Kestrelin startup script",
        `Exec=${binary} --hidden`,
        "StartupNotify=false",
        "Terminal=false",
        "",
      ].join("\n"),
    );
    assert.deepEqual(await app.invoke("shell:autostart_is_enabled", {}), { ok: true, value: true });
    assert.deepEqual(await app.invoke("shell:autostart_disable", {}), { ok: true, value: null });
    assert.equal(existsSync(entry), false);
    assert.deepEqual(await app.invoke("shell:autostart_is_enabled", {}), { ok: true, value: false });
    assert.deepEqual(await app.invoke("shell:app_package_kind", {}), { ok: true, value: "unknown" });
  });
});

test("only allowed addresses reach the desktop's default browser", async () => {
  await withApp({ args: ["--hidden"], name: "opener" }, async (app) => {
    const refused = [
      "https://evil.example/",
      "file:///etc/passwd",
      "http://127.0.0.1:47832.evil.example/",
      "javascript:alert(1)",
    ];
    for (const url of refused) {
      const answer = await app.invoke("shell:open_url", { url });
      assert.equal(answer.ok, false, url);
    }
    const allowed = [
      "http://127.0.0.1:47832/forgot-password",
      "http://127.0.0.1:47831/_api/x",
      "https://play.google.com/store/apps/details?id=io.kestrelin.app",
    ];
    for (const url of allowed) {
      assert.deepEqual(await app.invoke("shell:open_url", { url }), { ok: true, value: null }, url);
    }
    await waitFor(async () => (await app.home.openedUrls()).length === allowed.length, {
      what: "the browser to record the addresses",
    });
    assert.deepEqual((await app.home.openedUrls()).sort(), [...allowed].sort());
  });
});

test("a link the user opens in a new window goes to the default browser, never into the window", async () => {
  await withApp({ name: "links" }, async (app) => {
    await app.script(
      `const a = document.createElement("a");
       a.href = "http://127.0.0.1:47832/register"; a.target = "_blank"; a.id = "out"; a.textContent = "out";
       const b = document.createElement("a");
       b.href = "https://evil.example/"; b.target = "_blank"; b.id = "evil"; b.textContent = "evil";
       document.body.prepend(a, b);`,
    );
    await app.driver.findElement({ css: "#out" }).click();
    await app.driver.findElement({ css: "#evil" }).click();
    await waitFor(async () => (await app.home.openedUrls()).length > 0, { what: "the opened link" });
    await sleep(500);
    assert.deepEqual(await app.home.openedUrls(), ["http://127.0.0.1:47832/register"]);
    assert.equal(await app.driver.getCurrentUrl(), "kestrelin://app/index.html");
  });
});

async function notifications() {
  try {
    return (await readFile(process.env.KESTRELIN_NOTIFICATION_LOG, "utf8"))
      .split("\n")
      .filter(Boolean)
      .map((line) => JSON.parse(line));
  } catch {
    return [];
  }
}

test("a notification the page constructs reaches the desktop's notification server", async () => {
  await withApp({ args: ["--hidden"], name: "notify" }, async (app) => {
    const before = (await notifications()).length;
    await waitFor(() => app.script(`return Notification.permission === "granted";`), {
      what: "the permission to be granted",
    });
    await app.script(`new Notification("Ana Popescu", { body: "Ne vedem la 7? 🙂" });`);
    const [shown] = await waitFor(async () => {
      const all = await notifications();
      return all.length > before ? all.slice(before) : null;
    }, { what: "the notification" });
    assert.equal(shown.summary, "Ana Popescu");
    assert.equal(shown.body, "Ne vedem la 7? 🙂");
    // A click on it is the default action, labelled with its title where a server shows it.
    assert.deepEqual(shown.actions, ["default", "Ana Popescu"]);
    assert.equal(shown.timeout, -1);

    // The service answers with the server's id once the desktop's server has the notification.
    const count = (await notifications()).length;
    const answer = await app.invoke("shell:notification_show", { options: { title: "Mihai", body: "Da" } });
    assert.equal(answer.ok, true);
    assert.ok(Number.isInteger(answer.value) && answer.value > 0);
    const after = await notifications();
    assert.equal(after.length, count + 1);
    assert.equal(after.at(-1).summary, "Mihai");

    // Without options, or with null for them, as the standard interface allows: an empty body.
    await app.script(`new Notification("Radu"); new Notification("Ioana", null);`);
    const bare = await waitFor(async () => {
      const all = await notifications();
      return all.length >= count + 3 ? all.slice(count + 1) : null;
    }, { what: "the notifications without options" });
    assert.deepEqual(bare.map((n) => [n.summary, n.body]), [["Radu", ""], ["Ioana", ""]]);
  });
});

test("without a notification server the page sees no error", async () => {
  // A bus of its own with no services at all.
  const bus = await startPrivateBus();
  const app = await App.start({
    args: ["--hidden"],
    name: "nonotify",
    env: bus.env,
  });
  try {
    await app.connect();
    const result = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const errors = [];
       window.addEventListener("error", (e) => errors.push(String(e.message)));
       window.addEventListener("unhandledrejection", (e) => errors.push(String(e.reason)));
       try { new Notification("t", { body: "b" }); } catch (e) { errors.push(String(e)); }
       setTimeout(() => done(errors), 1000);`,
    );
    assert.deepEqual(result, []);
    assert.equal(app.child.exitCode, null);
  } finally {
    await app.stop();
    await bus.stop();
  }
});
