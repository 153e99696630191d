// Notification latency of the real program: the time from the local service server announcing a
// received text with `new_message` to the desktop's notification server receiving the Notify call
// for it, with the window hidden in the tray. Run inside the desktop session, in a private network:
//   isolated e2e/desktop/session.sh node e2e/bench/notify.mjs [texts]
//
// The server announces a text while it handles the inject request, before it answers, so the
// moment of the announcement lies between the request going out and its answer; both bounds are
// printed. The recording notification server stamps each call as it arrives. Texts go one at a
// time: the next is injected once the previous notification has arrived.
import { DevServer } from "../lib/devserver.mjs";
import { withApp } from "../lib/fixture.mjs";
import { NotificationLog } from "../lib/notifications.mjs";
import { signInThroughForm, waitForSignedIn } from "../lib/screens.mjs";
import { waitFor } from "../lib/wait.mjs";

const texts = Number(process.argv[2] ?? 40);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

const server = await DevServer.start();
try {
  await server.reset();
  const log = new NotificationLog();
  const fromRequest = [];
  const fromAnswer = [];
  await withApp({ name: "bench-notify" }, async (app) => {
    await app.settled();
    await signInThroughForm(app);
    await waitForSignedIn(app);
    await waitFor(async () => (await server.liveEvents()).sockets.authenticated > 0, { what: "the live connection" });
    await app.requestClose();
    await waitFor(async () => (await app.visibleWindows()).length === 0, { what: "the hidden window" });
    // One text first, so that lazily loaded code is in place before measuring.
    let mark = await log.mark();
    await server.injectText({ phoneNumber: "+40722000111", message: "warm-up" });
    await log.next(mark);
    for (let i = 0; i < texts; i++) {
      mark = await log.mark();
      const sent = performance.timeOrigin + performance.now();
      await server.injectText({ phoneNumber: "+40722000111", message: `text ${i}` });
      const answered = performance.timeOrigin + performance.now();
      const [shown] = await log.next(mark);
      if (shown.body !== `text ${i}`) throw new Error(`unexpected notification ${JSON.stringify(shown)}`);
      fromRequest.push(shown.at - sent);
      fromAnswer.push(shown.at - answered);
    }
  });
  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log(`new_message to Notify, ${texts} texts, window hidden in the tray:`);
  console.log(`  median ${ms(median(fromAnswer))} to ${ms(median(fromRequest))}` +
    ` (p90 ${ms(percentile(fromAnswer, 0.9))} to ${ms(percentile(fromRequest, 0.9))})`);
} finally {
  await server.stop();
}
