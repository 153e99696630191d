/** The service's web dashboard, without a trailing slash; a build setting. */
export const DASHBOARD_URL: string = __DASHBOARD_URL__;

/** The phone app's page in the Android app store; a build setting. */
export const APP_STORE_URL: string = __APP_STORE_URL__;
