import { App } from "./app.mjs";

/**
 * Runs `steps` with one run of the real program and always ends it, whatever the steps did.
 * The program is started with `options` (see App.start) and, unless `connect` is false, a
 * WebDriver session is attached to its window before the steps run. Gives what the steps give.
 * A program that ended on its own with a failure has its standard error printed: a later step's
 * failure alone would not say why. (A sanitizer's report in this or any other run of the program
 * fails the test by itself: see app.mjs.)
 */
export async function withApp(options, steps) {
  const { connect = true, ...startOptions } = options ?? {};
  const app = await App.start(startOptions);
  try {
    if (connect) await app.connect();
    return await steps(app);
  } finally {
    const ended = app.child.exitCode !== null || app.child.signalCode !== null;
    const failed = ended && (app.child.signalCode !== null || app.child.exitCode !== 0);
    await app.stop();
    if (failed) {
      console.error(
        `the program (${startOptions.name ?? "unnamed"}) ended with ${app.child.signalCode ?? app.child.exitCode}; ` +
          `its standard error:\n${app.stderr.slice(-8000)}`,
      );
    }
  }
}
