// Round trip of a text sent from the reply box in the real window: from the Enter key to the end
// of the send (the live connection's acknowledgement from the local service server's simulated
// phone, the box emptied), plain and sealed for the phone (the sealed one also fetches the phone's
// key through the API proxy and seals the text). Prints median and 90th percentile.
// Run inside the desktop session:
//   e2e/desktop/session.sh node e2e/bench/send.mjs [sends of each kind]
import { By } from "selenium-webdriver";
import { App } from "../lib/app.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { forgetToken } from "../lib/keyring.mjs";
import { signInThroughForm } from "../lib/screens.mjs";
import { openConversation } from "../lib/compose.mjs";

const sends = Number(process.argv[2] ?? 200);
const NUMBER = "+40711000300";

const server = await DevServer.start();
await server.reset();
await forgetToken();
await server.injectText({ phoneNumber: NUMBER, message: "Benchmark", deviceId: "ph-pixel" });
const app = await App.start({ name: "bench-send" });
try {
  await app.connect();
  await signInThroughForm(app);
  await openConversation(app, NUMBER);
  await app.driver.manage().setTimeouts({ script: 600000 });

  // In the page: type through React's own input path, press Enter, and take the time at which
  // the box is enabled again (the send's end) from a mutation observer.
  const measure = (count, label) =>
    app.driver.executeAsyncScript(
      `const [count, label, done] = arguments;
       const field = document.querySelector("[data-testid=composer-text]");
       const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
       const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
       const ended = () => new Promise((resolve) => {
         const observer = new MutationObserver(() => {
           if (field.disabled) return;
           const at = performance.now();
           observer.disconnect();
           resolve(at);
         });
         observer.observe(field, { attributes: true, attributeFilter: ["disabled"] });
       });
       (async () => {
         const times = [];
         for (let i = 0; i < count + 10; i++) {
           setValue.call(field, label + " " + i);
           field.dispatchEvent(new Event("input", { bubbles: true }));
           await frame();
           const end = ended();
           const start = performance.now();
           field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
           const stop = await end;
           if (field.value !== "") throw new Error("send " + i + " failed");
           if (i >= 10) times.push(stop - start);
           await frame();
         }
         return times;
       })().then(done, (error) => done({ error: String(error) }));`,
      count,
      label,
    );

  const summary = (times) => {
    const sorted = [...times].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    return `median ${at(0.5).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms (${times.length} sends)`;
  };

  const plain = await measure(sends, "plain");
  if (plain.error) throw new Error(plain.error);
  await app.driver.findElement(By.css("[data-testid=encrypt-toggle]")).click();
  const sealed = await measure(sends, "sealed");
  if (sealed.error) throw new Error(sealed.error);
  const { counts } = await server.liveEvents();
  console.log(`send round trip, plain:  ${summary(plain)}`);
  console.log(`send round trip, sealed: ${summary(sealed)}`);
  console.log(`send_sms events at the server: ${counts.send_sms}`);
} finally {
  await app.stop();
  await server.stop();
}
