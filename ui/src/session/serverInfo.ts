/** The server and build description the native side answers with. */
export type ServerInfo = {
  apiBase: string;
  socketUrl: string;
  isProduction: boolean;
  version: string;
  store: boolean;
};
