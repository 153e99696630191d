// Figures of the contacts component in the real program: the time from start to the first name
// drawn in the list with an address book of 5,000 contacts, the cost of matching 5,000
// conversations' numbers against it, the program's memory (PSS) with and without the
// address-book service, the time to the UI's first bridge call with and without it, and a vCard
// import of 50,000 entries picked in the file chooser: how long it takes, and the longest the
// window's two main threads (the program's event loop, the page's) stood still meanwhile. Run
// inside the desktop session, against the local service server:
//   e2e/desktop/session.sh node e2e/bench/contacts.mjs
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { startPrivateBus } from "../lib/bus.mjs";
import { rowState, waitForList } from "../lib/conversations.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { withApp } from "../lib/fixture.mjs";
import { By } from "../lib/app.mjs";
import { FileChooser } from "../lib/fileChooser.mjs";
import { desktopTools } from "../lib/paths.mjs";
import { signInThroughForm, waitForSignedIn } from "../lib/screens.mjs";
import { sleep, waitFor } from "../lib/wait.mjs";

const CONTACTS = 5000;
const IMPORTED = 50000;
// Both runs leave the accessibility bridge out, as the private bus of the run without the service
// does, so that the memory figures differ by the contacts alone.
const quiet = { NO_AT_BRIDGE: "1" };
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
  // A phone's export of 50,000 contacts, to be picked in the file chooser.
  const folder = await mkdtemp(path.join(tmpdir(), "kestrelin-bench-vcard-"));
  const big = path.join(folder, "contacts.vcf");
  const cards = [];
  for (let i = 0; i < IMPORTED; i++) {
    cards.push(`BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Imported ${i}\r\nN:${i};Imported;;;\r\nTEL;TYPE=CELL:+4073${String(i).padStart(7, "0")}\r\nEND:VCARD\r\n`);
  }
  await writeFile(big, cards.join(""));
  const chooser = await FileChooser.start([big]);

  await withApp({ name: "bench-contacts", env: { ...quiet, ...FileChooser.env } }, async (app) => {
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

    // The import, from the settings' button, while the page measures the gaps between its frames
    // and between the answers to a command that runs on the program's event loop.
    await app.script(`const stalls = (window.__kestrelinStalls = { frame: 0, loop: 0, running: true });
      let lastFrame = performance.now();
      const frame = (now) => {
        stalls.frame = Math.max(stalls.frame, now - lastFrame);
        lastFrame = now;
        if (stalls.running) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      const ask = () => {
        const sent = performance.now();
        window.__KESTRELIN__.invoke("contacts_status", {}).then(() => {
          stalls.loop = Math.max(stalls.loop, performance.now() - sent);
          if (stalls.running) ask();
        });
      };
      ask();`);
    await (await app.driver.findElement(By.css("[data-testid=settings-button]"))).click();
    const button = await waitFor(() => app.driver.findElement(By.css("[data-testid=contacts-import]")), {
      what: "the import button",
    });
    const clicked = Date.now();
    await button.click();
    await waitFor(
      () => app.script(`return document.querySelector("[data-testid=contacts-imported]")?.textContent.includes(arguments[0])`, String(IMPORTED)),
      { timeout: 600000, what: "the imported count" },
    );
    figures[`import of ${IMPORTED} vCard entries, click to count shown (ms)`] = Date.now() - clicked;
    const stalls = await app.script(`window.__kestrelinStalls.running = false; return window.__kestrelinStalls;`);
    figures["longest gap between page frames during the import (ms)"] = stalls.frame;
    figures["longest event-loop round trip during the import (ms)"] = stalls.loop;
    await sleep(2000);
    figures[`program PSS, with ${IMPORTED} imported contacts as well (KiB)`] = await pssKiB(app.pid);
    await app.invoke("contacts_forget", {});
  });
  await chooser.stop();
  await rm(folder, { recursive: true, force: true });

  const bus = await startPrivateBus({ notifications: "plain" });
  try {
    await withApp({ name: "bench-contacts-absent", env: { ...quiet, ...bus.env } }, async (app) => {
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
