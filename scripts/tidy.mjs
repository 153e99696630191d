// Runs clang-tidy over translation units, skipping each unit that was found clean before with the
// same input: the unit as the compiler sees it (preprocessed, comments kept, so NOLINT markers
// count; the checkout's own path taken out, so clean clones share results), its compile flags,
// every .clang-tidy file, the extra options and the tool's version. Only clean results are kept,
// in $KESTRELIN_TIDY_CACHE (~/.cache/kestrelin-tidy by default): a unit with findings is checked
// again each time and its findings printed.
// Preprocessing every unit only to find it unchanged costs most of a run's time, so the cache
// also remembers, for a unit's own text and flags, the files its preprocessing read and their
// contents: when none of them changed, the preprocessed input is the one found then, and its
// result is looked up without preprocessing again (as a compiler cache's direct mode does).
//   node scripts/tidy.mjs BUILD_DIR [--extra=OPTION]... FILE...
// Exit status 1 when any unit has findings.
import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdir, readFile, writeFile, access } from "node:fs/promises";
import { availableParallelism, homedir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..");
const [buildDir, ...rest] = process.argv.slice(2);
const extra = rest.filter((a) => a.startsWith("--extra=")).map((a) => a.slice("--extra=".length));
const files = rest.filter((a) => !a.startsWith("--extra="));
const cacheDir = process.env.KESTRELIN_TIDY_CACHE ?? path.join(homedir(), ".cache/kestrelin-tidy");
const jobs = Number(process.env.KESTRELIN_TIDY_JOBS ?? availableParallelism());

const commands = new Map();
for (const entry of JSON.parse(await readFile(path.join(buildDir, "compile_commands.json"), "utf8"))) {
  commands.set(path.resolve(entry.directory, entry.file), entry);
}

const { stdout: version } = await run("clang-tidy", ["--version"]);
const { stdout: preprocessor } = await run("clang++", ["--version"]);
const { stdout: configFiles } = await run("git", ["ls-files", "*.clang-tidy", ".clang-tidy"], { cwd: root });
const configs = await Promise.all(
  configFiles.split("\n").filter(Boolean).map(async (f) => `${f}\n${await readFile(path.join(root, f), "utf8")}`),
);
// The first item changes whenever what this script checks or keeps changes.
const common = ["kestrelin-tidy 1", version, ...configs, ...extra].join("\0");
const strip = (text) => text.split(root + "/").join("").split(root).join("");

async function arguments_(entry) {
  if (entry.arguments) return entry.arguments;
  const { stdout } = await run("sh", ["-c", `set -- ${entry.command}; for a in "$@"; do printf '%s\\0' "$a"; done`]);
  return stdout.split("\0").slice(0, -1);
}

const sha256 = (data) => createHash("sha256").update(data).digest("hex");
// A file's contents by its hash, each file read once a run; null when it cannot be read.
const fileHashes = new Map();
function hashOf(file) {
  if (!fileHashes.has(file)) fileHashes.set(file, readFile(file).then(sha256, () => null));
  return fileHashes.get(file);
}
// Paths in the checkout are kept relative to it, so clean clones elsewhere share the records.
const kept = (file) => (file.startsWith(root + "/") ? file.slice(root.length + 1) : file);
const found = (file) => (path.isAbsolute(file) ? file : path.join(root, file));

// The files a preprocessed unit read, from its line markers (# LINE "FILE" FLAGS).
function filesRead(unit, directory) {
  const files = new Set();
  for (const [, name] of unit.matchAll(/^# \d+ "((?:[^"\\]|\\.)*)"/gm)) {
    if (name.startsWith("<")) continue;
    files.add(path.resolve(directory, name.replace(/\\(.)/g, "$1")));
  }
  return [...files].sort();
}

async function key(file) {
  const entry = commands.get(path.resolve(root, file));
  if (!entry) throw new Error(`${file} has no compile command in ${buildDir}`);
  const args = await arguments_(entry);
  const flags = [];
  for (let i = 1; i < args.length; i++) {
    if (args[i] === "-o") i++;
    else if (args[i] !== "-c" && path.resolve(entry.directory, args[i]) !== path.resolve(root, file)) flags.push(args[i]);
  }
  const source = path.resolve(root, file);
  const direct = sha256(
    [common, preprocessor, file, strip(flags.join("\0")), strip(entry.directory), (await hashOf(source)) ?? ""].join(
      "\0",
    ),
  );
  const record = path.join(cacheDir, "read", direct.slice(0, 2), direct);
  try {
    const { key: known, read } = JSON.parse(await readFile(record, "utf8"));
    const now = await Promise.all(read.map(([name]) => hashOf(found(name))));
    if (read.every(([, hash], i) => hash !== null && now[i] === hash)) return known;
  } catch {
    // No record, or one from an older form: preprocess.
  }
  // Preprocessed by clang, as clang-tidy reads it (branches for other compilers left out).
  const { stdout } = await run(
    "clang++",
    [...flags, "-Wno-unknown-warning-option", "-E", "-C", source],
    { cwd: entry.directory, maxBuffer: 1 << 30, encoding: "buffer" },
  );
  const unit = stdout.toString("latin1");
  const full = createHash("sha256")
    .update(common)
    .update("\0" + file + "\0" + strip(flags.join("\0")) + "\0")
    .update(strip(unit))
    .digest("hex");
  const read = await Promise.all(
    filesRead(unit, entry.directory).map(async (name) => [kept(name), await hashOf(name)]),
  );
  if (read.every(([, hash]) => hash !== null)) {
    await mkdir(path.dirname(record), { recursive: true });
    await writeFile(record, JSON.stringify({ key: full, read }));
  }
  return full;
}

async function check(file) {
  const id = await key(file);
  const mark = path.join(cacheDir, id.slice(0, 2), id);
  try {
    await access(mark);
    return { file, cached: true, ok: true };
  } catch {
    // Not checked before with this input.
  }
  try {
    await run("clang-tidy", ["-p", buildDir, "--quiet", ...extra, file], { cwd: root, maxBuffer: 1 << 26 });
  } catch (error) {
    return { file, cached: false, ok: false, output: `${error.stdout ?? ""}${error.code === "ENOENT" ? error.message : ""}` };
  }
  await mkdir(path.dirname(mark), { recursive: true });
  await writeFile(mark, `${file}\n`);
  return { file, cached: false, ok: true };
}

const queue = [...files];
const results = [];
await Promise.all(
  Array.from({ length: Math.max(1, jobs) }, async () => {
    while (queue.length > 0) {
      const result = await check(queue.shift());
      if (!result.ok) process.stdout.write(result.output || `clang-tidy failed on ${result.file}\n`);
      results.push(result);
    }
  }),
);
const cached = results.filter((r) => r.cached).length;
const failed = results.filter((r) => !r.ok);
console.error(
  `clang-tidy: ${results.length} units, ${cached} unchanged since a clean check, ${results.length - cached} checked, ${failed.length} with findings`,
);
process.exit(failed.length > 0 ? 1 : 0);
