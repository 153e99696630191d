import { By, Key } from "selenium-webdriver";
import { waitFor } from "./wait.mjs";

// The settings dialog and the toasts as a user meets them.

/** The open settings dialog, or null. */
export async function settingsDialog(app) {
  const [dialog] = await app.driver.findElements(By.css("[role=dialog]"));
  return dialog ?? null;
}

/** Opens the settings dialog from the header's button and waits for its update state. */
export async function openSettings(app) {
  await (await app.driver.findElement(By.css("[data-testid=settings-button]"))).click();
  const dialog = await waitFor(() => settingsDialog(app), { what: "the settings dialog" });
  await waitFor(async () => (await dialog.findElements(By.css("[data-setting=settings-tray]"))).length > 0, {
    what: "the dialog's rows",
  });
  return dialog;
}

/** Closes it with Escape and waits until it has gone. */
export async function closeSettings(app) {
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(async () => (await settingsDialog(app)) === null, { what: "the dialog to close" });
}

/** The switch of one row. */
export function rowSwitch(app, row) {
  return app.driver.findElement(By.css(`[data-setting=${row}] [role=switch]`));
}

export async function switchState(element) {
  return {
    on: (await element.getAttribute("aria-checked")) === "true",
    enabled: await element.isEnabled(),
  };
}

/**
 * The texts of the toasts on screen (those not on their way out), newest or not. A collapsed stack
 * shows only its newest toast's content (the others' is transparent), so the text WebDriver calls
 * displayed would be empty for the rest: the page's own text is read.
 */
export function toastTexts(app) {
  return app.script(
    `return [...document.querySelectorAll("[data-sonner-toast]:not([data-removed=true])")].map((t) => t.textContent.trim());`,
  );
}

/** Waits for a toast whose text includes `text`; gives every toast text. */
export async function waitForToast(app, text, timeout = 15000) {
  return waitFor(
    async () => {
      const texts = await toastTexts(app);
      return texts.some((t) => t.includes(text)) ? texts : null;
    },
    { timeout, what: `a toast with "${text}"` },
  );
}
