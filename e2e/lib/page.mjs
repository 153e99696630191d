// Page-side expressions shared by the WebDriver and the inspector helpers.

/**
 * The screen the page shows, from the mark each screen's root carries: "starting",
 * "unreachable", "broken", "signed-out" or "signed-in"; null before the UI has drawn.
 */
export const currentScreen = `(() => {
  const screen = document.querySelector("#root [data-screen]");
  return screen ? screen.getAttribute("data-screen") : null;
})()`;

/**
 * True once the page has drawn a screen past the loading one (sign-in, the signed-in frame, or
 * the unreachable screen a stored session gets without a server), which needs the adapter module.
 */
export const settledPage = `(() => {
  const screen = ${currentScreen};
  return document.readyState === "complete" && screen !== null && screen !== "starting";
})()`;
