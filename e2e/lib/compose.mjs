import { By, Key } from "selenium-webdriver";
import { serverOrigin } from "./paths.mjs";
import { waitFor } from "./wait.mjs";

// Writing texts in the real window: the reply box, the new-text dialog, the toasts they end in,
// and what the local service server saw of the sends.

/**
 * Starts a log in the page of every toast that appears ({type, text}), so a check can count the
 * toasts of one step even after they have gone away by themselves.
 */
export async function watchToasts(app) {
  await app.script(`
    if (window.__toastLog) return;
    const log = (window.__toastLog = []);
    const note = (toast) => log.push({
      type: toast.getAttribute("data-type") ?? "default",
      text: (toast.querySelector("[data-title]")?.textContent ?? "").trim(),
    });
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) {
          if (node.nodeType !== 1) continue;
          if (node.matches("[data-sonner-toast]")) note(node);
          node.querySelectorAll("[data-sonner-toast]").forEach(note);
        }
      }
    }).observe(document.body, { childList: true, subtree: true });`);
}

/** The toasts logged since `watchToasts`. */
export function toastLog(app) {
  return app.script("return window.__toastLog ?? []");
}

/** Opens the conversation with `number` from the sidebar's list and waits for its reply box. */
export async function openConversation(app, number) {
  const row = await waitFor(
    async () => (await app.driver.findElements(By.css(`[data-screen=signed-in] button[data-number="${number}"]`)))[0],
    { what: `the list's row for ${number}` },
  );
  await row.click();
  await waitFor(() => app.driver.findElements(By.css(`[data-testid=conversation-view][data-number="${number}"]`)).then((l) => l.length > 0), {
    what: `the conversation with ${number}`,
  });
  return composerField(app);
}

/** The reply box's text area, once it can be used. */
export function composerField(app) {
  return waitFor(
    async () => {
      const [field] = await app.driver.findElements(By.css("[data-testid=composer-text]"));
      return field && (await field.isEnabled()) ? field : null;
    },
    { what: "the reply box" },
  );
}

export function composerValue(app) {
  return app.script(`return document.querySelector("[data-testid=composer-text]")?.value ?? null`);
}

/** Picks the sending phone in the reply box's list by the phone's id. */
export async function pickSender(app, id) {
  const picker = await app.driver.findElement(By.css("[data-testid=composer] [data-testid=sender-picker]"));
  await picker.findElement(By.css(`option[value="${id}"]`)).click();
  await waitFor(async () => (await picker.getAttribute("value")) === id, { what: `the sender ${id}` });
}

/** The encryption toggle: {pressed, disabled, label, hint}. */
export function encryptToggle(app) {
  return app.script(`
    const button = document.querySelector("[data-testid=encrypt-toggle]");
    const wrapper = document.querySelector("[data-testid=encrypt-hint]");
    return {
      pressed: button.getAttribute("aria-pressed"),
      disabled: button.disabled,
      label: button.textContent.trim(),
      hint: wrapper.getAttribute("data-hint"),
    };`);
}

/** Rests the pointer on the encryption toggle and gives the tooltip's text. */
export async function encryptTooltip(app) {
  const wrapper = await app.driver.findElement(By.css("[data-testid=encrypt-hint]"));
  const field = await app.driver.findElement(By.css("[data-testid=composer-text]"));
  // Off the toggle first, so the pointer arrives on it afresh.
  await app.driver.actions().move({ origin: field }).perform();
  await app.driver.actions().move({ origin: wrapper }).perform();
  return waitFor(
    async () => {
      const [tip] = await app.driver.findElements(By.css("[role=tooltip]"));
      return tip ? (await tip.getAttribute("textContent")).trim() : null;
    },
    { what: "the toggle's tooltip" },
  );
}

/** Replaces the reply box's text with `text` (null keeps what is there) and presses Enter. */
export async function sendFromComposer(app, text) {
  const field = await composerField(app);
  if (text !== null) {
    await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    await field.sendKeys(text);
  }
  await field.sendKeys(Key.ENTER);
}

/** The send_sms events the server has seen, oldest first. */
export async function sendEvents(server) {
  return (await server.liveEvents()).events.filter((event) => event.event === "send_sms");
}

/** Waits until the server has seen more than `count` send_sms events; gives the new ones. */
export function newSends(server, count, what = "the send at the server") {
  return waitFor(
    async () => {
      const sends = await sendEvents(server);
      return sends.length > count ? sends.slice(count) : null;
    },
    { what },
  );
}

/** Waits until more than `count` toasts have appeared; gives the new ones. */
export function newToasts(app, count, { timeout = 15000, what = "a toast" } = {}) {
  return waitFor(
    async () => {
      const log = await toastLog(app);
      return log.length > count ? log.slice(count) : null;
    },
    { timeout, what },
  );
}

/** Waits until the reply box can be used again and holds `text`. */
export function composerSettled(app, text) {
  return waitFor(
    async () =>
      app.script(
        `const field = document.querySelector("[data-testid=composer-text]");
         return !!field && !field.disabled && field.value === arguments[0];`,
        text,
      ),
    { what: `the reply box holding ${JSON.stringify(text)}` },
  );
}

/** Signs in to the REST interface directly, for reading what the server keeps. */
export async function restClient(email = "demo@kestrelin.test", password = "kestrelin-demo") {
  const call = async (method, path, token, body) => {
    const response = await fetch(`${serverOrigin}/_api${path}`, {
      method,
      headers: { "content-type": "application/json", ...(token && { authorization: `Bearer ${token}` }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return response.json();
  };
  const { accessToken } = await call("POST", "/auth/login", null, { email, password });
  return (path) => call("GET", path, accessToken);
}
