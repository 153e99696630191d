import { fileURLToPath } from "node:url";
import path from "node:path";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
/** The test build of the program: automation on, loopback service server. */
export const binary =
  process.env.KESTRELIN_BINARY ?? path.join(repoRoot, "build/test/native/app/kestrelin");
/** The service origin the test build was built with. */
export const serverOrigin = process.env.KESTRELIN_TEST_SERVER ?? "http://127.0.0.1:47831";
export const desktopTools = path.join(repoRoot, "e2e/desktop");
export const artifacts = process.env.KESTRELIN_ARTIFACTS ?? path.join(repoRoot, "artifacts");
