import { By } from "selenium-webdriver";
import { waitFor } from "./wait.mjs";

// The live connection as the page shows it: the header's status badge, and stand-ins for the
// screens that keep queries under the keys that live events refresh.

const badgeCss = "[data-testid=live-status]";

/** The badge's text, or null while it is not drawn. */
export async function liveBadgeText(app) {
  const [badge] = await app.driver.findElements(By.css(badgeCss));
  return badge ? (await badge.getText()).trim() : null;
}

/** Waits until the badge reads `text`. */
export function waitForBadge(app, text, timeout = 20000) {
  return waitFor(async () => (await liveBadgeText(app)) === text, { timeout, what: `the badge "${text}"` });
}

/** From now on, records every text the badge shows, in order (read with `badgeHistory`). */
export function recordBadge(app) {
  return app.script(`
    const seen = (window.__e2eBadge = []);
    const note = () => {
      const badge = document.querySelector("${badgeCss}");
      const text = badge ? badge.textContent.trim() : null;
      if (text !== null && seen[seen.length - 1] !== text) seen.push(text);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
    note();`);
}

export const badgeHistory = (app) => app.script("return window.__e2eBadge;");

/** Focuses the badge and gives the text of the tooltip it opens. */
export async function badgeTooltip(app) {
  const badge = await app.driver.findElement(By.css(badgeCss));
  await app.script("arguments[0].focus()", badge);
  return waitFor(
    async () => {
      const [tip] = await app.driver.findElements(By.css("[role=tooltip]"));
      return tip ? (await tip.getAttribute("textContent")).trim() : null;
    },
    { what: "the badge's tooltip" },
  );
}

// The page's query cache, reached through the React tree from the badge (test builds only use
// it to watch what live events do to the cache).
const queryClient = `(() => {
  const badge = document.querySelector("${badgeCss}");
  const key = Object.keys(badge).find((k) => k.startsWith("__reactFiber$"));
  for (let fiber = badge[key]; fiber; fiber = fiber.return) {
    const client = fiber.memoizedProps && fiber.memoizedProps.client;
    if (client && typeof client.getQueryCache === "function") return client;
  }
  throw new Error("no query client above the badge");
})()`;

/**
 * Keeps a query on screen under `key`, as a screen of the UI would, and counts its fetches in
 * the page. Each fetch yields the fetch count, or with `path` the server's answer to GET `path`
 * through the native proxy (its `pick` member when given), as the UI's own query would.
 */
export async function watchQuery(app, key, { path, pick } = {}) {
  await app.script(
    `const client = ${queryClient};
     const [key, path, pick] = arguments;
     // The account menu keeps an observer on screen; its class watches our query too.
     const someObserver = client.getQueryCache().getAll().flatMap((q) => q.observers)[0];
     const probes = (window.__e2eProbes ??= {});
     const probe = (probes[JSON.stringify(key)] = { fetches: 0 });
     const fetchPath = async () => {
       const answer = await window.__KESTRELIN__.invoke("api_request", { lang: "en", method: "GET", path, body: null });
       return pick ? answer[pick] : answer;
     };
     const observer = new someObserver.constructor(client, {
       queryKey: key,
       queryFn: () => { probe.fetches += 1; return path ? fetchPath() : probe.fetches; },
       staleTime: Infinity,
       retry: false,
     });
     probe.stop = observer.subscribe(() => {});`,
    key,
    path ?? null,
    pick ?? null,
  );
  await waitFor(async () => (await probeData(app, key)) !== null, { what: `the first fetch of ${JSON.stringify(key)}` });
}

/** How often the watched query under `key` was fetched. */
export function probeFetches(app, key) {
  return app.script(`return window.__e2eProbes[JSON.stringify(arguments[0])].fetches;`, key);
}

/** The cached data under `key`. */
export function probeData(app, key) {
  return app.script(`return ${queryClient}.getQueryData(arguments[0]) ?? null;`, key);
}
