// The text catalog, as the page's entry module starts it: screens that are loaded on demand do not
// bring it in with their imports.
import "../i18n";

// The DOM's matchers and the rendering library, for the tests that have a document (the logic
// tests run without one: `// @vitest-environment node`).
if (typeof document !== "undefined") {
  await import("@testing-library/jest-dom/vitest");
  const { configure } = await import("@testing-library/react");
  // A screen loaded on demand is compiled on its first use in a test run, which takes its time on
  // a busy machine: the waits for what the page draws allow for it.
  configure({ asyncUtilTimeout: 5000 });
}
