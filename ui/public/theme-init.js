// Runs before the first paint, so a dark-theme user never sees a light frame.
(function () {
  try {
    var stored = window.localStorage.getItem("kestrelin-theme");
    var theme = stored === "light" || stored === "dark" ? stored : "system";
    var dark =
      theme === "dark" ||
      (theme === "system" && window.matchMedia("(prefers-color-scheme: dark)").matches);
    if (dark) document.documentElement.classList.add("dark");
  } catch (_) {
    // No storage: the page stays light until the theme provider takes over.
  }
})();
