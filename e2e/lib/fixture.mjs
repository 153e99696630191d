import { App } from "./app.mjs";

/**
 * Runs `steps` with one run of the real program and always ends it, whatever the steps did.
 * The program is started with `options` (see App.start) and, unless `connect` is false, a
 * WebDriver session is attached to its window before the steps run. Gives what the steps give.
 */
export async function withApp(options, steps) {
  const { connect = true, ...startOptions } = options ?? {};
  const app = await App.start(startOptions);
  try {
    if (connect) await app.connect();
    return await steps(app);
  } finally {
    await app.stop();
  }
}
