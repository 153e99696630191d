import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { withApp } from "../lib/fixture.mjs";
import { App, By } from "../lib/app.mjs";
import { forgetToken, storedToken } from "../lib/keyring.mjs";
import { makeHome } from "../lib/home.mjs";
import { serverOrigin } from "../lib/paths.mjs";
import { sleep, waitFor } from "../lib/wait.mjs";
import {
  accountInitials,
  chooseLanguage,
  chooseMenuItem,
  demo,
  fillSignIn,
  openAccountMenu,
  signInThroughForm,
  submitAndSettle,
  submitButton,
  waitForSignIn,
  waitForScreen,
  waitForSignedIn,
} from "../lib/screens.mjs";
import { GatedServer } from "../lib/devserver.mjs";
import { assertAccessible } from "../lib/audit.mjs";
import { uiText } from "../lib/catalog.mjs";

// The UI's start-up, sign-in and sign-out in the real window, against the local service server.
// The server sits behind a gate: closing it takes the server away from the program while the
// server keeps its sessions, so a session survives the server being out of reach.

let server;
before(async () => {
  server = await GatedServer.start();
});
after(() => server?.close());
beforeEach(async () => {
  await server.start();
  await server.reset();
  await forgetToken();
});

// The dashboard address the test build was made with.
const dashboard = process.env.KESTRELIN_TEST_DASHBOARD ?? "http://127.0.0.1:47831";

const bodyText = (app) => app.driver.findElement(By.css("body")).getText();
const fieldValue = (app, name) => app.script(`return document.querySelector("input[name=${name}]").value`);
const storedPreferences = (app) =>
  app.script(`return JSON.parse(localStorage.getItem("kestrelin-prefs") || "{}")`);

test("a first start with nothing stored shows the sign-in screen without asking the server", async () => {
  await withApp({ name: "ui-first" }, async (app) => {
    await waitForSignIn(app);
    assert.equal(await app.script(`return document.activeElement?.name`), "email", "the e-mail field has the focus");
    assert.equal(await fieldValue(app, "email"), "");
    assert.equal(await fieldValue(app, "password"), "");
    const text = await bodyText(app);
    for (const expected of ["Sign in to Kestrelin", "Forgot your password?", "Create one, free", `Test server: ${serverOrigin}/_api`]) {
      assert.ok(text.includes(expected), `"${expected}" on the sign-in screen`);
    }
    assert.equal(await app.script(`return document.documentElement.lang`), "en");
    await assertAccessible(app, "the sign-in screen");
    await app.screenshot("signin-light");
    // The screen is settled; nothing went to the server on the way.
    await sleep(1000);
    assert.deepEqual(await server.counts(), {});

    // The two links open the dashboard's pages in the browser, and neither submits the filled form.
    await fillSignIn(app, demo.email, demo.password);
    for (const name of [uiText("auth.forgot"), uiText("auth.createAccount")]) {
      await app.driver.findElement(By.xpath(`//button[normalize-space(.)='${name}']`)).click();
    }
    const opened = await waitFor(async () => {
      const urls = await app.home.openedUrls();
      return urls.length >= 2 ? urls : null;
    }, { what: "the dashboard's pages in the browser" });
    assert.deepEqual(opened, [`${dashboard}/forgot-password`, `${dashboard}/register`]);
    assert.deepEqual(await server.counts(), {});
    await waitForSignIn(app);
  });
});

test("signing in shows the busy button, then the signed-in frame with the user's initials", async () => {
  await withApp({ name: "ui-signin" }, async (app) => {
    await waitForSignIn(app);
    await fillSignIn(app, demo.email, demo.password);
    await server.control("delay", { prefix: "/_api/auth/login", ms: 1500 });
    await (await submitButton(app)).click();

    const busy = await submitButton(app);
    assert.equal(await busy.getText(), uiText("auth.signingIn"));
    assert.equal(await busy.isEnabled(), false);
    assert.equal(await busy.getAttribute("aria-busy"), "true");

    await waitForSignedIn(app);
    assert.equal(await accountInitials(app), "AP");
    const account = await app.driver.findElement(By.css("[data-testid=account-button]"));
    assert.equal(await account.getAttribute("aria-label"), "AP, Your account", "the name holds the initials it shows");
    assert.ok(await app.driver.findElement(By.css("button[aria-label=Settings]")).isDisplayed());
    assert.equal((await storedPreferences(app)).lastEmail, demo.email);
    assert.ok(await storedToken(), "the session is kept in the keyring");

    const login = (await server.requests()).filter((r) => r.path === "/_api/auth/login");
    assert.equal(login.length, 1);
    assert.equal(login[0].acceptLanguage, "en");
    await assertAccessible(app, "the signed-in frame");
    await app.screenshot("signed-in-light");
  });
});

test("sign-out from the account menu reaches the sign-in screen with the e-mail filled in, with the server away", async () => {
  const home = await makeHome("ui-signout");
  let app = await App.start({ home, name: "ui-signout" });
  try {
    await app.connect();
    await signInThroughForm(app);
    await accountInitials(app);
    await server.stop();

    const menu = await openAccountMenu(app);
    await assertAccessible(app, "the account menu");
    const items = [];
    for (const item of await menu.findElements(By.css("[role=menuitem]"))) items.push((await item.getText()).trim());
    assert.deepEqual(items, ["Settings", "Open the dashboard", "Sign out", "Quit Kestrelin"]);
    // The name and the e-mail are cut with an ellipsis when long, which WebDriver's visible-text
    // rules skip; the text itself is what counts here.
    const menuText = await app.script(`return arguments[0].textContent`, menu);
    assert.ok(menuText.includes("Ana Popescu") && menuText.includes(demo.email), menuText);
    await chooseMenuItem(app, "Open the dashboard");
    await waitFor(async () => (await app.home.openedUrls()).includes(dashboard), { what: "the dashboard in the browser" });

    await openAccountMenu(app);
    await chooseMenuItem(app, "Sign out");

    await waitForSignIn(app);
    assert.equal(await fieldValue(app, "email"), demo.email);
    assert.equal(await fieldValue(app, "password"), "");
    assert.equal(await storedToken(), null);
  } finally {
    await app.stop();
    await server.start();
  }

  // The remembered e-mail outlives the program; nothing is restored.
  app = await App.start({ home, name: "ui-signout" });
  try {
    await app.connect();
    await waitForSignIn(app);
    assert.equal(await fieldValue(app, "email"), demo.email);
  } finally {
    await app.stop();
  }
});

test("refused sign-ins show the server's words in the chosen language, the network text, and the throttle text", async () => {
  await withApp({ name: "ui-refused" }, async (app) => {
    await waitForSignIn(app);
    await fillSignIn(app, demo.email, "not-the-password");

    assert.deepEqual(await submitAndSettle(app), { alert: "Wrong email or password." });
    await assertAccessible(app, "the sign-in screen with a refusal");
    assert.equal(await fieldValue(app, "email"), demo.email, "the fields keep their contents");
    assert.equal(await fieldValue(app, "password"), "not-the-password");

    // Switching the language redraws the open screen and changes what the next command carries.
    await chooseLanguage(app, "Română");
    const list = await app.driver.findElement(By.css("select"));
    assert.equal(await list.getAttribute("aria-label"), uiText("settings.language", {}, "ro"));
    assert.equal(await (await submitButton(app)).getText(), uiText("auth.signIn", {}, "ro"));
    assert.equal(await app.script(`return document.documentElement.lang`), "ro");
    assert.deepEqual(await submitAndSettle(app), { alert: "E-mail sau parolă greșită." });
    await assertAccessible(app, "the sign-in screen with a refusal, in Romanian");
    await app.screenshot("signin-refused-ro");
    const logins = (await server.requests()).filter((r) => r.path === "/_api/auth/login");
    assert.deepEqual(
      logins.map((r) => r.acceptLanguage),
      ["en", "ro"],
    );

    await chooseLanguage(app, "English");
    await server.stop();
    try {
      assert.deepEqual(await submitAndSettle(app), {
        alert: "Couldn't connect. Check your internet and try again.",
      });
    } finally {
      await server.start();
    }

    // The server refuses an e-mail after five wrong passwords within a minute; the form says so in
    // its own words, not the server's.
    const answers = [];
    for (let attempt = 0; attempt < 8 && answers.at(-1) !== uiText("auth.tooManyAttempts"); attempt++) {
      answers.push((await submitAndSettle(app)).alert);
    }
    assert.equal(answers.at(-1), uiText("auth.tooManyAttempts"));
    assert.ok(answers.length > 1);
    assert.deepEqual(new Set(answers.slice(0, -1)), new Set(["Wrong email or password."]));
    const statuses = (await server.requests()).filter((r) => r.path === "/_api/auth/login").map((r) => r.status);
    assert.equal(statuses.at(-1), 429);

    assert.equal((await storedPreferences(app)).lastEmail ?? "", "", "a refused sign-in remembers no e-mail");
    assert.equal(await storedToken(), null);
  });
});

test("a start with the server out of reach shows the unreachable screen, which signs in by itself when it is back", async () => {
  const home = await makeHome("ui-unreachable");
  let app = await App.start({ home, name: "ui-unreachable" });
  try {
    await app.connect();
    await signInThroughForm(app);
  } finally {
    await app.stop();
  }

  await server.stop();
  app = await App.start({ home, name: "ui-unreachable" });
  try {
    await app.connect();
    await waitForScreen(app, "unreachable");
    const text = await bodyText(app);
    assert.ok(
      text.includes("You're still signed in. The app tries again by itself every few seconds, or you can try now."),
      text,
    );
    await assertAccessible(app, "the unreachable screen");
    await app.screenshot("unreachable-light");

    // From here on the screen may only go to the signed-in frame: never back to the loading text,
    // never to the sign-in form.
    await app.script(`
      window.__seen = [];
      const loading = ${JSON.stringify(uiText("start.loading"))};
      const look = () => {
        const text = document.body.innerText;
        if (text.includes(loading)) window.__seen.push("loading");
        if (document.querySelector("input[name=email]")) window.__seen.push("sign-in");
      };
      new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
    `);

    const retry = await app.driver.findElement(By.xpath(`//button[normalize-space(.)='${uiText("common.tryAgain")}']`));
    await retry.click();
    await sleep(1500);
    assert.ok((await bodyText(app)).includes("Can't reach Kestrelin right now"));

    await server.start();
    // The automatic retry runs every 15 s; allow one more round on top for a loaded machine
    // and the slower sanitized program.
    await waitForSignedIn(app, 15000 + 15000);
    assert.equal(await accountInitials(app), "AP");
    assert.deepEqual(await app.script(`return window.__seen`), []);
    assert.ok(await storedToken());
  } finally {
    await app.stop();
  }
});
