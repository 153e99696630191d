import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { withApp } from "../lib/fixture.mjs";
import { DevServer } from "../lib/devserver.mjs";
import { forgetToken } from "../lib/keyring.mjs";
import { serverOrigin } from "../lib/paths.mjs";
import { demo, waitForScreen } from "../lib/screens.mjs";

// Only the UI's own page in the window's top frame reaches the native side. Two layers keep
// everything else out: the page's policy and the window's navigation rules keep foreign documents
// and scripts from running at all, and the bridge itself answers only the top frame's own bridge
// script, so a frame that the policy does admit is still refused. One program run, signed in, so
// that a call that got through would be answered with the access token.

let server;
before(async () => {
  server = await DevServer.start();
  await forgetToken();
});
after(async () => {
  await forgetToken();
  await server.stop();
});

/** What a frame's script posts to the parent once its call to the bridge has an outcome. */
const frameCall = (probe) =>
  `<script>
    window.__probeRan = true;
    const report = (outcome) => parent.postMessage({ probe: ${JSON.stringify(probe)}, ...outcome }, "*");
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestrelin;
    if (!handler) report({ answered: false, error: "no channel" });
    else handler.postMessage(JSON.stringify({ name: "session_token", args: { lang: "en" } })).then(
      (text) => report({ answered: JSON.parse(text).ok === true, error: JSON.parse(text).error }),
      (error) => report({ answered: false, error: String(error) }));
  </script>`;

/**
 * Run in the top frame: adds a foreign frame or script (`kind`: "data", "blob", "srcdoc" or
 * "inline") whose script calls session_token, and gives the first outcome the page sees: the
 * policy's refusal (a security-policy violation event), the navigation rules' refusal, or the
 * call's own report. Nothing of an answer's value leaves the page.
 */
const addForeign = `
  const [kind, probe, markup] = arguments;
  const done = arguments[arguments.length - 1];
  const onViolation = (event) =>
    finish({ refused: event.effectiveDirective, blocked: String(event.blockedURI).split(":")[0] });
  const onMessage = (event) => {
    if (event.data && event.data.probe === probe) finish({ answered: event.data.answered, error: event.data.error });
  };
  let finished = false;
  const finish = (outcome) => {
    if (finished) return;
    finished = true;
    document.removeEventListener("securitypolicyviolation", onViolation);
    window.removeEventListener("message", onMessage);
    done(outcome);
  };
  document.addEventListener("securitypolicyviolation", onViolation);
  window.addEventListener("message", onMessage);
  if (kind === "inline") {
    const script = document.createElement("script");
    script.textContent =
      "window.__KESTRELIN__.invoke('session_token', { lang: 'en' }).then(" +
      "() => window.postMessage({ probe: " + JSON.stringify(probe) + ", answered: true }, '*'), " +
      "(error) => window.postMessage({ probe: " + JSON.stringify(probe) + ", answered: false, error: String(error) }, '*'));";
    document.body.appendChild(script);
    return;
  }
  const frame = document.createElement("iframe");
  frame.dataset.probe = probe;
  if (kind === "srcdoc") {
    frame.srcdoc = markup;
  } else if (kind === "data") {
    frame.src = "data:text/html," + encodeURIComponent(markup);
  } else {
    frame.src = URL.createObjectURL(new Blob([markup], { type: "text/html" }));
  }
  document.body.appendChild(frame);
  if (kind === "srcdoc") {
    // The window's navigation rules refuse the frame's document outright (its script would meet
    // this page's policy, which the document inherits, next), which shows in no event: the frame
    // is looked at once a later frame of the UI's own origin has loaded, and must still hold its
    // empty first document, with the script not run.
    const witness = document.createElement("iframe");
    witness.addEventListener("load", () => {
      const inner = frame.contentWindow;
      finish({ refused: "navigation", document: inner.location.href, ran: inner.__probeRan === true });
    });
    witness.src = "/logo.svg";
    document.body.appendChild(witness);
  }`;

/** Run in any frame: a call on the raw message channel, without the top frame's bridge script. */
const rawCall = `
  const done = arguments[arguments.length - 1];
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestrelin;
  const report = (outcome) => done({ href: location.href, ...outcome, surface: typeof window.__KESTRELIN__ });
  if (!handler) {
    report({ answered: false, error: "no channel" });
    return;
  }
  handler.postMessage(JSON.stringify({ name: "session_token", args: { lang: "en" } })).then(
    (text) => {
      const answer = JSON.parse(text);
      report({ answered: answer.ok === true, error: answer.ok ? null : answer.error });
    },
    (error) => report({ answered: false, error: String(error) }));`;

test("no frame, script or page but the UI's own top frame reaches the bridge", async (t) => {
  await withApp({ name: "bridge-frames", args: ["--hidden"] }, async (app) => {
    await waitForScreen(app, "signed-out");
    assert.equal((await app.invoke("session_login", { ...demo, lang: "en" })).ok, true);
    assert.equal((await app.invoke("session_token", { lang: "en" })).ok, true, "the UI's own page gets the token");

    await t.test("the policy and the navigation rules keep foreign documents and scripts from running", async () => {
      const navigationProbe = "/_api/bridge-frames-navigation";
      await app.script(`window.__bridgeFramesMark = "still here"; location.href = arguments[0];`, `${serverOrigin}${navigationProbe}`);

      const expected = {
        data: { refused: "frame-src", blocked: "data" },
        blob: { refused: "frame-src", blocked: "blob" },
        srcdoc: { refused: "navigation", document: "about:blank", ran: false },
        inline: { refused: "script-src-elem", blocked: "inline" },
      };
      for (const kind of Object.keys(expected)) {
        const probe = `policy-${kind}`;
        assert.deepEqual(await app.driver.executeAsyncScript(addForeign, kind, probe, frameCall(probe)), expected[kind], kind);
      }

      // The navigation was asked for before all of the above: the page is still the same
      // document, and the server never saw the request.
      assert.equal(await app.script(`return window.__bridgeFramesMark;`), "still here");
      assert.equal(await app.script(`return location.origin;`), "kestrelin://app");
      const requests = await server.requests();
      assert.deepEqual(requests.filter((r) => r.path.startsWith(navigationProbe)), []);
    });

    await t.test("the bridge refuses calls that do not come from the top frame's bridge script", async () => {
      // A frame of the UI's own origin, which the policy admits, and the frame the srcdoc was
      // refused in (its first, empty document, of this page's origin too): WebDriver runs its
      // scripts there as if they were the frame's own.
      const frames = [
        await app.driver.executeAsyncScript(`
          const done = arguments[arguments.length - 1];
          const frame = document.createElement("iframe");
          frame.addEventListener("load", () => done(frame));
          frame.src = "/logo.svg";
          document.body.appendChild(frame);`),
        await app.script(`return document.querySelector("iframe[data-probe=policy-srcdoc]");`),
      ];
      const outcomes = [];
      for (const frame of frames) {
        await app.driver.switchTo().frame(frame);
        try {
          outcomes.push(await app.driver.executeAsyncScript(rawCall));
        } finally {
          await app.driver.switchTo().defaultContent();
        }
      }
      // The top frame itself, on the raw channel, that is around its bridge script.
      outcomes.push(await app.driver.executeAsyncScript(rawCall));
      const refused = (href, surface) => ({ href, answered: false, error: "command session_token: this page may not call the native side", surface });
      assert.deepEqual(outcomes, [
        refused("kestrelin://app/logo.svg", "undefined"),
        refused("about:blank", "undefined"),
        refused(await app.script(`return location.href;`), "object"),
      ]);
    });

    // The UI's own calls still work after all of that.
    assert.equal((await app.invoke("session_token", { lang: "en" })).ok, true);
  });
});
