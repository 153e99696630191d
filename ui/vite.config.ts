/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The dashboard address is a build setting handed in by the native build.
const dashboardUrl = process.env.KESTRELIN_DASHBOARD_URL ?? "https://app.kestrelin.io";
const siteUrl = process.env.KESTRELIN_SITE_URL ?? "https://kestrelin.io";
const appStoreUrl =
  process.env.KESTRELIN_APP_STORE_URL ??
  "https://play.google.com/store/apps/details?id=io.kestrelin.app";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  define: {
    __DASHBOARD_URL__: JSON.stringify(dashboardUrl.replace(/\/+$/, "")),
    __SITE_URL__: JSON.stringify(siteUrl.replace(/\/+$/, "")),
    __APP_STORE_URL__: JSON.stringify(appStoreUrl),
  },
  build: {
    target: "es2022",
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    cssCodeSplit: false,
    reportCompressedSize: false,
  },
  test: {
    // happy-dom: the same DOM and events for these tests at about half the CPU time of jsdom.
    environment: "happy-dom",
    globals: true,
    setupFiles: ["src/test/setup.ts"],
    // Worker threads in place of a process per worker: the same isolation of each file (its own
    // module graph and globals) at less CPU for starting them.
    pool: "threads",
    include: ["src/**/*.test.{ts,tsx}"],
    // Rendering tests share two cores with builds and the window tests; a slow machine must not
    // turn a slow render into a failure.
    testTimeout: 20000,
  },
});
