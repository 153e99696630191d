/** The service's web dashboard, without a trailing slash; a build setting. */
export const DASHBOARD_URL: string = __DASHBOARD_URL__;
