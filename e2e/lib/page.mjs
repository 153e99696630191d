// Page-side expressions shared by the WebDriver and the inspector helpers.

/**
 * True once the page has drawn a screen past the loading text (sign-in, the signed-in frame, or
 * the unreachable screen a stored session gets without a server), which needs the adapter module.
 */
export const settledPage = `(() => {
  const root = document.getElementById("root");
  return document.readyState === "complete" && !!root && root.childElementCount > 0 &&
    !root.innerText.includes("Opening Kestrelin…");
})()`;
