import { By, Key, until } from "selenium-webdriver";
import { currentScreen } from "./page.mjs";
import { waitFor } from "./wait.mjs";

// The UI's screens as a user meets them: waiting for a screen, typing, choosing from menus.
// Waits key on the page's own marks (names, roles, test ids), never on English texts.

export const demo = { email: "demo@kestrelin.test", password: "kestrelin-demo" };

/** The first element matching `css` that is on screen, or null. */
async function shown(app, css) {
  for (const element of await app.driver.findElements(By.css(css))) {
    try {
      if (await element.isDisplayed()) return element;
    } catch {
      // Gone while we looked.
    }
  }
  return null;
}

/** Waits for the sign-in form; gives its e-mail field. */
export async function waitForSignIn(app, timeout = 15000) {
  return waitFor(() => shown(app, "input[name=email]"), { timeout, what: "the sign-in screen" });
}

/** Waits for the signed-in frame; gives its account button. */
export async function waitForSignedIn(app, timeout = 15000) {
  return waitFor(() => shown(app, "[data-screen=signed-in] [data-testid=account-button]"), {
    timeout,
    what: "the signed-in frame",
  });
}

/** Waits until the page shows `screen` (see currentScreen in page.mjs). */
export async function waitForScreen(app, screen, timeout = 15000) {
  return waitFor(async () => (await app.script(`return ${currentScreen};`)) === screen, {
    timeout,
    what: `the screen "${screen}"`,
  });
}

/** The account button's text once the user has loaded (the initials). */
export async function accountInitials(app) {
  return waitFor(
    async () => (await app.driver.findElement(By.css("[data-testid=account-button]")).getText()).trim(),
    { what: "the initials on the account button" },
  );
}

/** Replaces a field's contents with `text`, as typed by the user. */
export async function typeInto(app, css, text) {
  const field = await app.driver.findElement(By.css(css));
  await field.clear();
  // clear() may leave React's copy of the value behind; select-all and delete goes through input events.
  await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  if (text) await field.sendKeys(text);
  return field;
}

export async function fillSignIn(app, email, password) {
  await typeInto(app, "input[name=email]", email);
  await typeInto(app, "input[name=password]", password);
}

export function submitButton(app) {
  return app.driver.findElement(By.css("form button[type=submit]"));
}

/** The text of the sign-in form's alert line, or null when there is none. */
export async function alertText(app) {
  const alerts = await app.driver.findElements(By.css("[role=alert]"));
  return alerts.length ? (await alerts[0].getText()).trim() : null;
}

/** Submits the sign-in form and waits until the answer is on screen (busy has ended). */
export async function submitAndSettle(app) {
  // A new answer replaces the alert line, so the old one must go first.
  const [previous] = await app.driver.findElements(By.css("[role=alert]"));
  await (await submitButton(app)).click();
  if (previous) await app.driver.wait(until.stalenessOf(previous), 15000);
  return waitFor(
    async () => {
      const form = await app.driver.findElements(By.css("form button[type=submit]"));
      if (!form.length) return { signedIn: true };
      if ((await form[0].getAttribute("aria-busy")) === "true") return null;
      const text = await alertText(app);
      return text === null ? null : { alert: text };
    },
    { what: "the sign-in's answer" },
  );
}

/** Picks a language in the sign-in screen's drop-down list (by the option's visible name). */
export async function chooseLanguage(app, name) {
  const list = await app.driver.findElement(By.css("select"));
  await list.findElement(By.xpath(`.//option[normalize-space(.)='${name}']`)).click();
  await waitFor(async () => (await selectedName(list)) === name, { what: `the language ${name}` });
}

async function selectedName(list) {
  for (const option of await list.findElements(By.css("option"))) {
    if (await option.isSelected()) return (await option.getText()).trim();
  }
  return null;
}

/** Opens the account menu (Radix opens it on pointer-down or on the keyboard) and gives it. */
export async function openAccountMenu(app) {
  const button = await app.driver.findElement(By.css("[data-testid=account-button]"));
  const menu = () => shown(app, "[role=menu]");
  await button.click();
  if (await waitFor(menu, { timeout: 1500, what: "the account menu" }).catch(() => null)) return menu();
  await app.script("arguments[0].focus()", button);
  await button.sendKeys(Key.ENTER);
  return waitFor(menu, { what: "the account menu" });
}

/** Chooses the menu item named `name` in the open menu. */
export async function chooseMenuItem(app, name) {
  const item = await waitFor(
    async () => {
      for (const candidate of await app.driver.findElements(By.css("[role=menuitem]"))) {
        if ((await candidate.getText()).trim() === name) return candidate;
      }
      return null;
    },
    { what: `the menu item "${name}"` },
  );
  await item.click();
}

/** Signs in through the form and waits for the signed-in frame. */
export async function signInThroughForm(app, { email, password } = demo) {
  await waitForSignIn(app);
  await fillSignIn(app, email, password);
  const answer = await submitAndSettle(app);
  if (!answer.signedIn) throw new Error(`sign-in refused: ${answer.alert}`);
  return waitForSignedIn(app);
}
