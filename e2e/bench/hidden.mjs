// What the page gives back while the window is hidden in the tray. Run inside the desktop session
// (scripts/bench.sh does, without --quick):
//   isolated e2e/desktop/session.sh node e2e/bench/hidden.mjs
// Signed in with 1,000 conversations (all pages loaded), a conversation of 1,000 texts read to its
// start and then closed for another one, and a search through the texts done and cleared: prints
// the memory of the program's processes (total PSS and counted alone, see footprint.mjs) before
// the window is hidden and 30 s after, with the engine's options as the environment gives them
// (for instance JSC_useJIT=0 or JSC_useDFGJIT=0 before the command, for the JavaScript engine
// without its compilers).
import { withApp } from "../lib/fixture.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { forgetToken } from "../lib/keyring.mjs";
import { signInThroughForm, waitForSignIn } from "../lib/screens.mjs";
import { listedNumbers, loadAllConversations, openConversation, search, waitForList } from "../lib/conversations.mjs";
import { loadEarlier } from "../lib/thread.mjs";
import { memory } from "../lib/footprint.mjs";
import { sleep, waitFor } from "../lib/wait.mjs";

const BIG = "+40700333000";
const settleMs = 8000;

const describe = (m) =>
  `counted alone ${m.alone === null ? "—" : m.alone.toFixed(1)} MiB, PSS ${m.pss.toFixed(1)} MiB (` +
  Object.entries(m.parts)
    .sort((a, b) => b[1] - a[1])
    .map(([name, kib]) => `${name} ${(kib / 1024).toFixed(1)}`)
    .join(", ") +
  ")";

const server = await DevServer.start();
try {
  await server.reset();
  await server.seedConversations(999, 1);
  await server.seedThread(BIG, 1000);
  await forgetToken();
  await withApp({ name: "bench-hidden" }, async (app) => {
    await waitForSignIn(app);
    await app.settled();
    await signInThroughForm(app);
    await waitForList(app);
    await loadAllConversations(app);
    await app.driver.manage().setTimeouts({ script: 120000 });
    await openConversation(app, BIG);
    while (await loadEarlier(app));
    // Every loaded text holds "text": the search finds all of them.
    await search(app, "text");
    await waitFor(() => app.script(`return document.querySelectorAll("[data-testid=text-result]").length > 0`), {
      what: "the search's results",
    });
    await search(app, "");
    await openConversation(app, (await listedNumbers(app)).find((number) => number !== BIG));
    await sleep(settleMs);
    console.log(`shown, before hiding: ${describe(await memory(app.pid))}`);
    await app.requestClose();
    await waitFor(async () => (await app.visibleWindows()).length === 0, { what: "the window hidden" });
    await sleep(30000);
    console.log(`hidden for 30 s:      ${describe(await memory(app.pid))}`);
  });
} finally {
  await server.stop();
}
