// Figures of the contacts component in the real program: the time from start to the first name
// drawn in the list with an address book of 5,000 contacts, the cost of matching 5,000
// conversations' numbers against it, the program's memory (PSS) with and without the
// address-book service, and the time to the UI's first bridge call with and without it. Run
// inside the desktop session, against the local service server:
//   e2e/desktop/session.sh node e2e/bench/contacts.mjs
import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { startPrivateBus } from "../lib/bus.mjs";
import { rowState, waitForList } from "../lib/conversations.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { withApp } from "../lib/fixture.mjs";
import { desktopTools } from "../lib/paths.mjs";
import { signInThroughForm, waitForSignedIn } from "../lib/screens.mjs";
import { sleep, waitFor } from "../lib/wait.mjs";

const CONTACTS = 5000;
const run = promisify(execFile);
const addressBook = async (...args) =>
  (await run("/usr/bin/python3", [path.join(desktopTools, "address_book.py"), ...args], { timeout: 600000 })).stdout.trim();

async function pssKiB(pid) {
  const rollup = await readFile(`/proc/${pid}/smaps_rollup`, "utf8");
  return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
}

const firstCall = (app) =>
  waitFor(
    () =>
      app.script(
        `const mark = performance.getEntriesByName("kestrelin:server-info")[0];
         return mark ? performance.timeOrigin + mark.startTime : null;`,
      ),
    { what: "the first bridge call" },
  );

const server = await DevServer.startFresh();
try {
  // The conversation with the last contact's number is the one whose name is waited for.
  const numbers = Array.from({ length: CONTACTS }, (_, i) => `+4072${String(i).padStart(7, "0")}`);
  await server.control("messages", { phoneNumber: numbers[0], message: "Salut" });
  await addressBook("fill", String(CONTACTS));

  const figures = {};
  await withApp({ name: "bench-contacts" }, async (app) => {
    figures["first bridge call, with the service (ms)"] = (await firstCall(app)) - app.startedAt;
    await app.settled();
    await signInThroughForm(app);
    await waitForSignedIn(app);
    await waitForList(app);
    await waitFor(async () => (await rowState(app, numbers[0]))?.title === "Contact 0", {
      timeout: 300000,
      what: "the first name",
    });
    figures["start to the first name drawn (ms)"] = Date.now() - app.startedAt;
    const timings = [];
    for (let i = 0; i < 5; i++) {
      timings.push(
        await app.driver.executeAsyncScript(
          `const done = arguments[arguments.length - 1];
           const started = performance.now();
           window.__KESTRELIN__.invoke("contacts_lookup", { numbers: arguments[0] })
             .then(() => done(performance.now() - started), () => done(-1));`,
          numbers,
        ),
      );
    }
    figures[`matching ${CONTACTS} numbers, median of 5 (ms)`] = timings.sort((a, b) => a - b)[2];
    await sleep(2000);
    figures["program PSS, with the service and its contacts (KiB)"] = await pssKiB(app.pid);
  });

  const bus = await startPrivateBus({ notifications: "plain" });
  try {
    await withApp({ name: "bench-contacts-absent", env: bus.env }, async (app) => {
      figures["first bridge call, without the service (ms)"] = (await firstCall(app)) - app.startedAt;
      await app.settled();
      await signInThroughForm(app);
      await waitForSignedIn(app);
      await waitForList(app);
      await sleep(2000);
      figures["program PSS, without the service (KiB)"] = await pssKiB(app.pid);
    });
  } finally {
    await bus.stop();
  }
  for (const [what, value] of Object.entries(figures)) console.log(`${what}: ${Math.round(value)}`);
} finally {
  await server.stop();
}
