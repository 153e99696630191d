import { serverOrigin } from "./paths.mjs";
import { demo } from "./screens.mjs";
import { waitFor } from "./wait.mjs";

// A conversation and the list as a long session meets them: both draw only the rows in sight, so
// what they show is read by scrolling them through; what the server holds is read over REST.

/** Reads the server's texts over REST as the demo account: { texts(number), recentPage() }. */
export async function serverReader() {
  const api = `${serverOrigin}/_api`;
  const login = await fetch(`${api}/auth/login`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(demo),
  });
  const { accessToken } = await login.json();
  const get = async (path) =>
    (await fetch(`${api}${path}`, { headers: { authorization: `Bearer ${accessToken}` } })).json();
  return {
    /** Every text with `number`, newest first. */
    async texts(number) {
      const all = [];
      for (let page = 1; ; page++) {
        const answer = await get(`/messages?phoneNumber=${encodeURIComponent(number)}&page=${page}&limit=200`);
        all.push(...answer.data);
        if (!answer.hasMore) return all;
      }
    },
    /** The list's first page: the newest 100 texts of every conversation. */
    async recentPage() {
      return (await get("/messages?page=1&limit=100")).data;
    },
  };
}

/**
 * Every row a virtualised scroll area draws, top to bottom, read by scrolling it through half a
 * screen at a time: `rowCss` finds the rows, the attribute `keyOf` names them, and the attribute
 * `orderOf` of the row or its nearest ancestor with one gives a row's place (by default its
 * distance from the top).
 * Gives the keys in order, with `duplicates`: keys drawn twice at different places at once.
 */
export function scrollThroughRows(app, areaCss, rowCss, keyOf, orderOf = null) {
  return app.driver.executeAsyncScript(
    `const [areaCss, rowCss, keyBody, orderBody, done] = arguments;
     const area = document.querySelector(areaCss);
     // The page's security policy forbids building functions from text: the key is a data
     // attribute, the place the row's index or its distance from the top.
     const keyOf = (row) => row.getAttribute(keyBody);
     const orderOf = orderBody ? (row) => Number(row.closest("[" + orderBody + "]").getAttribute(orderBody)) : null;
     const found = new Map();
     const duplicates = [];
     area.scrollTop = 0;
     const read = () => {
       const seenNow = new Set();
       for (const row of area.querySelectorAll(rowCss)) {
         const key = keyOf(row);
         if (seenNow.has(key)) duplicates.push(key);
         seenNow.add(key);
         const top = orderOf ? orderOf(row) : row.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
         if (!found.has(key)) found.set(key, top);
       }
     };
     const step = () => {
       read();
       if (area.scrollTop + area.clientHeight >= area.scrollHeight - 1) {
         const keys = [...found.entries()].sort((a, b) => a[1] - b[1]).map(([key]) => key);
         return done({ keys, duplicates });
       }
       area.scrollTop += Math.max(40, area.clientHeight / 2);
       requestAnimationFrame(() => requestAnimationFrame(step));
     };
     requestAnimationFrame(step);`,
    areaCss,
    rowCss,
    keyOf,
    orderOf,
  );
}

/** The open conversation's text ids, oldest first, and any drawn twice. */
export function threadIds(app) {
  return scrollThroughRows(
    app,
    "[data-testid=conversation-texts]",
    "[data-message-id]",
    "data-message-id",
    "data-index",
  );
}

/** The list's numbers, top to bottom, and any drawn twice. */
export function listNumbers(app) {
  return scrollThroughRows(app, "[data-testid=conversation-scroll]", "button[data-number]", "data-number");
}

/** Scrolls the open conversation to its end and waits until text `id` is drawn. */
export function waitForNewestDrawn(app, id, what = `the text ${id}`) {
  return waitFor(
    () =>
      app.script(
        `const area = document.querySelector("[data-testid=conversation-texts]");
         area.scrollTop = area.scrollHeight;
         return !!area.querySelector('[data-message-id="' + arguments[0] + '"]');`,
        id,
      ),
    { what, timeout: 20000 },
  );
}

/**
 * Loads one page of earlier texts the way a reader does: up to the top, then the button. Gives
 * false when there is no earlier page.
 */
export async function loadEarlier(app) {
  const clicked = await waitFor(
    () =>
      app.script(`
        const area = document.querySelector("[data-testid=conversation-texts]");
        // At the top first; the rows there are drawn after the scroll, on a later look.
        if (area.scrollTop > 0) {
          area.scrollTop = 0;
          return null;
        }
        const button = document.querySelector("[data-testid=load-earlier]");
        if (!button) return area.querySelector('[data-index="0"] [data-message-id]') ? "none" : null;
        if (button.disabled) return null;
        button.click();
        return "clicked";`),
    { what: "the button for earlier texts" },
  );
  if (clicked === "none") return false;
  await waitFor(() => app.script(`const b = document.querySelector("[data-testid=load-earlier]"); return !b || !b.disabled;`), {
    what: "the earlier texts",
    timeout: 20000,
  });
  return true;
}

/**
 * Records what the page writes to its console as errors and warnings (window.__consoleLog), so a
 * check can look for React's reports after the fact.
 */
export function watchConsole(app) {
  return app.script(`
    if (window.__consoleLog) return;
    const log = (window.__consoleLog = []);
    for (const level of ["error", "warn"]) {
      const original = console[level].bind(console);
      console[level] = (...args) => {
        log.push({ level, text: args.map((a) => (a instanceof Error ? a.message : String(a))).join(" ").slice(0, 500) });
        original(...args);
      };
    }`);
}

export function consoleLog(app) {
  return app.script("return window.__consoleLog ?? []");
}
