import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";

// The text catalog, as the page's entry module starts it: screens that are loaded on demand do not
// bring it in with their imports.
import "../i18n";

// A screen loaded on demand is compiled on its first use in a test run, which takes its time on a
// busy machine: the waits for what the page draws allow for it.
configure({ asyncUtilTimeout: 5000 });
