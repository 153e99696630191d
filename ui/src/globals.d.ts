// Build settings injected by the UI build (see vite.config.ts).
declare const __DASHBOARD_URL__: string;
declare const __SITE_URL__: string;
declare const __APP_STORE_URL__: string;
