// From a notification to its conversation: the time from the desktop's notification server
// sending ActionInvoked for a notification (a click on it) to the conversation drawn in the
// window, which was hidden in the tray. Run inside the desktop session, in a private network:
//   isolated e2e/desktop/session.sh node e2e/bench/notification-open.mjs [rounds]
//
// The notification server stamps the signal just before sending it; the page stamps the moment
// the conversation with its texts is in the document (a MutationObserver, on the same clock, the
// wall clock of this machine). Two conversations take turns, so every round opens one anew.
import { DevServer } from "../lib/devserver.mjs";
import { withApp } from "../lib/fixture.mjs";
import { startNotificationServer } from "../lib/notifications.mjs";
import { signInThroughForm, waitForSignedIn } from "../lib/screens.mjs";
import { waitFor } from "../lib/wait.mjs";

const rounds = Number(process.argv[2] ?? 20);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];
const numbers = ["+40722000111", "+40733000222"];

const server = await DevServer.startFresh();
const desktop = await startNotificationServer({ capabilities: ["actions"] });
try {
  const times = [];
  await withApp({ name: "bench-notification-open" }, async (app) => {
    await app.settled();
    await signInThroughForm(app);
    await waitForSignedIn(app);
    await waitFor(async () => (await server.liveEvents()).sockets.authenticated > 0, { what: "the live connection" });
    for (let round = -1; round < rounds; round++) {
      const number = numbers[(round + 2) % 2];
      await app.requestClose();
      await waitFor(async () => (await app.visibleWindows()).length === 0, { what: "the hidden window" });
      const mark = await desktop.log.mark();
      await server.injectText({ phoneNumber: number, message: `text ${round}` });
      const [shown] = await desktop.log.next(mark);
      await app.script(
        `window.__drawn = null;
         const seen = () => document.querySelector('[data-testid=conversation-view][data-number="' + arguments[0] + '"] [data-message-id]');
         const observer = new MutationObserver(() => {
           if (!seen()) return;
           window.__drawn = performance.timeOrigin + performance.now();
           observer.disconnect();
         });
         observer.observe(document.body, { childList: true, subtree: true, attributes: true });`,
        number,
      );
      desktop.invoke(shown.id, "default");
      const drawn = await waitFor(() => app.script("return window.__drawn"), { what: "the conversation drawn" });
      const invoked = (await readSignals(desktop)).find((entry) => entry.id === shown.id);
      // The first round only loads what is loaded lazily.
      if (round >= 0) times.push(drawn - invoked.at);
    }
  });
  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log(`ActionInvoked to the conversation drawn, window hidden in the tray, ${rounds} rounds:`);
  console.log(`  median ${ms(median(times))}, p90 ${ms(percentile(times, 0.9))}, max ${ms(Math.max(...times))}`);
} finally {
  await desktop.stop();
  await server.stop();
}

async function readSignals(desktop) {
  const { readFile } = await import("node:fs/promises");
  return (await readFile(desktop.log.file, "utf8"))
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((entry) => entry.method === "ActionInvoked");
}
