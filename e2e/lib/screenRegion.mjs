import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { decodePng } from "./png.mjs";

// Pixels of the X screen, as the user sees them (the page's own screenshots are painted afresh and
// show nothing of the caret's blinking).

const run = promisify(execFile);

/** The element's box on the screen, `inset` pixels in from each side. */
export async function screenBox(app, element, inset = 0) {
  const box = await app.script(
    `const b = arguments[0].getBoundingClientRect();
     return { x: window.screenX + b.x, y: window.screenY + b.y, width: b.width, height: b.height };`,
    element,
  );
  return {
    x: Math.round(box.x) + inset,
    y: Math.round(box.y) + inset,
    width: Math.round(box.width) - 2 * inset,
    height: Math.round(box.height) - 2 * inset,
  };
}

/** The pixels of `box` on the screen now, as {width, height, rgba}. */
export async function grabRegion(box) {
  const crop = `${box.width}x${box.height}+${box.x}+${box.y}`;
  const { stdout } = await run("import", ["-window", "root", "-crop", crop, "png24:-"], {
    encoding: "buffer",
    maxBuffer: 1 << 26,
  });
  return decodePng(stdout);
}
