import { By, Key } from "selenium-webdriver";
import { sleep, waitFor } from "./wait.mjs";

// The signed-in screen's list and conversation view as a test meets them. Rows carry the number
// they stand for (data-number), texts their id (data-message-id).

/** The numbers of the list's drawn rows, top to bottom. */
export function listedNumbers(app) {
  return app.script(
    `return [...document.querySelectorAll("[role=listitem] button[data-number]")].map((b) => b.dataset.number);`,
  );
}

/** Waits until the list has drawn its rows after the first page; gives their numbers. */
export function waitForList(app) {
  return waitFor(
    async () => {
      const numbers = await listedNumbers(app);
      return numbers.length ? numbers : null;
    },
    { what: "the conversation list's rows" },
  );
}

/** A row's state: { unread, current, titleWeight, title, preview } or null when it is not drawn. */
export function rowState(app, number) {
  return app.script(
    `const row = [...document.querySelectorAll("button[data-number]")].find((b) => b.dataset.number === arguments[0]);
     if (!row) return null;
     const title = row.querySelector("[data-part=title]");
     return {
       unread: row.dataset.unread === "true",
       current: row.getAttribute("aria-current") === "true",
       titleWeight: Number(getComputedStyle(title).fontWeight),
       title: title.textContent,
       preview: row.querySelector("[data-part=preview]").textContent,
     };`,
    number,
  );
}

/**
 * Clicks the row of `number` and waits for its conversation view. The list draws only the rows in
 * view, so a row further down is brought into view the way a user would: by scrolling the list.
 */
export async function openConversation(app, number) {
  const row = await waitFor(
    async () => {
      for (const button of await app.driver.findElements(By.css("button[data-number]"))) {
        if ((await button.getAttribute("data-number")) === number) {
          await app.script(`arguments[0].scrollIntoView({ block: "nearest" });`, button);
          return button;
        }
      }
      // Not drawn: one screenful further down, from the top again once the end is reached.
      await app.script(
        `const list = document.querySelector("[data-testid=conversation-scroll]");
         if (!list) return;
         const atEnd = list.scrollTop + list.clientHeight >= list.scrollHeight - 1;
         list.scrollTop = atEnd ? 0 : list.scrollTop + list.clientHeight * 0.8;`,
      );
      return null;
    },
    { what: `the row of ${number}` },
  );
  await row.click();
  await waitForView(app, number);
}

/** Scrolls the list back to its top, where the newest conversations are drawn. */
export function scrollListToTop(app) {
  return app.script(`const list = document.querySelector("[data-testid=conversation-scroll]"); if (list) list.scrollTop = 0;`);
}

/** Waits for the conversation view of `number` with its first page drawn. */
export function waitForView(app, number) {
  return waitFor(
    () =>
      app.script(
        `const view = document.querySelector("[data-testid=conversation-view]");
         return !!view && view.dataset.number === arguments[0] &&
           !document.querySelector("[data-testid=bubble-placeholder]");`,
        number,
      ),
    { what: `the conversation with ${number}` },
  );
}

/** The view's texts, oldest first: { id, type, text, status, tone, error }. */
export function viewTexts(app) {
  return app.script(
    `return [...document.querySelectorAll("[data-message-id]")].map((e) => ({
       id: e.dataset.messageId,
       type: e.dataset.type,
       text: e.querySelector("[data-part=bubble]").textContent,
       status: e.querySelector("[data-part=status]")?.textContent ?? null,
       tone: e.querySelector("[data-part=status]")?.dataset.tone ?? null,
       error: e.querySelector("[data-part=error]")?.textContent ?? null,
     }));`,
  );
}

/** Waits until the view holds the text `id`. */
export function waitForText(app, id) {
  return waitFor(() => app.script(`return !!document.querySelector('[data-message-id="' + arguments[0] + '"]');`, id), {
    what: `the text ${id}`,
  });
}

/** Types into the list's search field, replacing what it held. */
export async function search(app, text) {
  const field = await app.driver.findElement(By.css("input[name=conversation-search]"));
  await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  if (text) await field.sendKeys(text);
  await waitFor(async () => (await field.getAttribute("value")) === text, { what: `the search "${text}"` });
}

/** The texts of the toasts on screen. */
export function toastTexts(app) {
  return app.script(`return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent.trim());`);
}

/** Waits for a toast saying `text`. */
export function waitForToast(app, text) {
  return waitFor(async () => (await toastTexts(app)).some((t) => t.includes(text)), { what: `the toast "${text}"` });
}

/** Opens the actions menu of text `id` and chooses `item`. */
export async function chooseTextAction(app, id, item) {
  const bubble = await app.driver.findElement(By.css(`[data-message-id="${id}"]`));
  // The menu is built when the pointer reaches the text: find its button after that.
  await app.driver.actions().move({ origin: bubble }).perform();
  const button = await waitFor(
    async () => (await bubble.findElements(By.css("[data-testid=text-actions][aria-expanded]")))[0],
    { what: "the text's menu button" },
  );
  const menuItem = async () => {
    for (const candidate of await app.driver.findElements(By.css("[role=menuitem]"))) {
      if ((await candidate.getText()).trim() === item) return candidate;
    }
    return null;
  };
  await button.click();
  if (!(await waitFor(menuItem, { timeout: 1500, what: "the text's menu" }).catch(() => null))) {
    await app.script("arguments[0].focus()", button);
    await button.sendKeys(Key.ENTER);
  }
  await (await waitFor(menuItem, { what: `the menu item "${item}"` })).click();
}

/** The distance in px between the bottom of the texts area and the end of its content. */
export function distanceToEnd(app) {
  return app.script(
    `const area = document.querySelector("[data-testid=conversation-texts]");
     return area.scrollHeight - area.scrollTop - area.clientHeight;`,
  );
}

/** Clicks "Show older conversations" until there is none left. */
export async function loadAllConversations(app) {
  for (;;) {
    const state = await app.script(`
      const button = document.querySelector("[data-testid=load-older]");
      if (!button) return "done";
      if (button.disabled) return "busy";
      button.click();
      return "clicked";`);
    if (state === "done") return;
    await sleep(state === "busy" ? 100 : 300);
  }
}
