// The API proxy seen from the page: round trip of api_request to the local service server against
// a direct fetch from the page to the same server, and calls per second with 100 in flight.
// Run inside the desktop session:
//   e2e/desktop/session.sh node e2e/bench/proxy.mjs [calls]
import { App } from "../lib/app.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { forgetToken } from "../lib/keyring.mjs";

const calls = Number(process.argv[2] ?? 500);
const server = await DevServer.start();
await forgetToken();
const app = await App.start({ args: ["--hidden"], name: "bench-proxy" });
try {
  await app.connect();
  const login = await app.invoke("session_login", {
    email: "demo@kestrelin.test",
    password: "kestrelin-demo",
    lang: "en",
  });
  if (!login.ok) throw new Error("sign-in failed");
  await app.driver.manage().setTimeouts({ script: 300000 });
  const figures = await app.driver.executeAsyncScript(
    `const [calls, apiBase, done] = arguments;
     const invoke = window.__KESTRELIN__.invoke;
     const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
     (async () => {
       const token = await invoke("session_token", { lang: "en" });
       const proxied = [];
       const direct = [];
       for (let i = 0; i < 20; i++) await invoke("api_request", { method: "GET", path: "/auth/me", lang: "en" });
       for (let i = 0; i < calls; i++) {
         let t = performance.now();
         await invoke("api_request", { method: "GET", path: "/auth/me", lang: "en" });
         proxied.push(performance.now() - t);
         t = performance.now();
         const r = await fetch(apiBase + "/auth/me", { headers: { Authorization: "Bearer " + token, "Accept-Language": "en" } });
         await r.json();
         direct.push(performance.now() - t);
       }
       const total = calls * 4;
       let next = 0;
       let failed = 0;
       const started = performance.now();
       const worker = async () => {
         while (next < total) {
           next++;
           try { await invoke("api_request", { method: "GET", path: "/auth/me", lang: "en" }); } catch { failed++; }
         }
       };
       await Promise.all(Array.from({ length: 100 }, worker));
       const seconds = (performance.now() - started) / 1000;
       return { proxied: median(proxied), direct: median(direct), perSecond: total / seconds, total, failed };
     })().then(done, (e) => done({ error: String(e && e.message || JSON.stringify(e)) }));`,
    calls,
    "http://127.0.0.1:47831/_api",
  );
  if (figures.error) throw new Error(figures.error);
  console.log(`calls: ${calls} sequential of each kind`);
  console.log(`api_request round trip from the page: median ${figures.proxied.toFixed(2)} ms`);
  console.log(`direct fetch from the page: median ${figures.direct.toFixed(2)} ms`);
  console.log(
    `api_request with 100 in flight: ${figures.perSecond.toFixed(0)} calls/s (${figures.total} calls, ${figures.failed} failed)`,
  );
  await app.invoke("session_logout", { lang: "en" });
} finally {
  await app.stop();
  await server.stop();
}
