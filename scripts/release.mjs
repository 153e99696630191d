#!/usr/bin/env node
// Turns a built package into a signed release: copies the package into a release folder, signs
// it with minisign (the trusted comment carries "version:<version>", which the program checks
// against the version the feed announces) and writes the feed document "latest.json" beside it.
//
//   node scripts/release.mjs --package FILE --version X.Y.Z --key SECRET_KEY_FILE \
//     --base-url URL --out FOLDER [--kind deb|rpm|appimage|any] [--notes TEXT]
//
// The feed lists a package of a kind under "linux-x86_64-<kind>", and only there: a copy installs
// only a package of its own kind, and the entry without a kind ("linux-x86_64") is read by every
// copy whose own entry is missing. Only a kind-neutral package ("--kind any", which no installing
// copy takes; development and test copies, which install nothing, read it) goes under that entry.
// Running it again for another kind of the same version adds that kind to the same feed; a new
// version starts a new feed. minisign asks for the key's password when the key has one.

import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";

import semver from "semver";

const KINDS = ["deb", "rpm", "appimage", "any"];
// The file name ending of each kind: the signature records the name, and a copy checks it.
const EXTENSIONS = { deb: "deb", rpm: "rpm", appimage: "AppImage", any: "bin" };

function fail(message) {
  console.error(`release: ${message}`);
  process.exit(2);
}

const { values } = parseArgs({
  options: {
    package: { type: "string" },
    version: { type: "string" },
    key: { type: "string" },
    "base-url": { type: "string" },
    out: { type: "string" },
    kind: { type: "string" },
    notes: { type: "string", default: "" },
  },
});
for (const name of ["package", "version", "key", "base-url", "out"]) {
  if (values[name] === undefined) fail(`--${name} is required`);
}
// Only as written in the canonical form: the library also takes "v1.2.3", "=1.2.3" and spaces.
const parsed = semver.parse(values.version);
const build = parsed?.build.length ? `+${parsed.build.join(".")}` : "";
if (!parsed || `${parsed.version}${build}` !== values.version) fail(`not a semantic version: ${values.version}`);
const kind = values.kind ?? path.extname(values.package).slice(1).toLowerCase();
if (!KINDS.includes(kind)) fail(`the package kind must be one of ${KINDS.join(", ")} (--kind)`);

mkdirSync(values.out, { recursive: true });
const name = `kestrelin-desktop_${values.version}_x86_64.${EXTENSIONS[kind]}`;
const target = path.join(values.out, name);
copyFileSync(values.package, target);
const signatureFile = `${target}.minisig`;
execFileSync(
  "minisign",
  ["-S", "-s", values.key, "-m", target, "-x", signatureFile, "-t", `version:${values.version} file:${name}`],
  { stdio: ["inherit", "ignore", "inherit"] },
);
const signature = readFileSync(signatureFile).toString("base64");

const feedFile = path.join(values.out, "latest.json");
let feed = existsSync(feedFile) ? JSON.parse(readFileSync(feedFile, "utf8")) : null;
if (!feed || feed.version !== values.version) {
  feed = { version: values.version, notes: values.notes, pub_date: new Date().toISOString(), platforms: {} };
}
const entry = { url: `${values["base-url"].replace(/\/+$/, "")}/${encodeURIComponent(name)}`, signature };
feed.platforms[kind === "any" ? "linux-x86_64" : `linux-x86_64-${kind}`] = entry;
writeFileSync(feedFile, `${JSON.stringify(feed, null, 2)}\n`);
console.log(`release: ${name} signed; feed written to ${feedFile}`);
