// Frame intervals as the page sees them (requestAnimationFrame).

/** A frame this much later than the one before missed the display's next refresh by half a frame. */
export const LATE_MS = 25;

/** The page's frame intervals in ms over `count` frames at rest, sorted: the engine's own pace. */
export function restingFrames(app, count = 300) {
  return app.driver.executeAsyncScript(
    `const [count, done] = arguments;
    const frames = [];
    let last = performance.now();
    const step = () => {
      const now = performance.now();
      frames.push(now - last);
      last = now;
      if (frames.length > count) return done(frames.slice(1).sort((a, b) => a - b));
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);`,
    count,
  );
}
