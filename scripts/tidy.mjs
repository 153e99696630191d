// Runs clang-tidy over translation units, skipping each unit that was found clean before with the
// same input: its own text, its compile flags, the contents of every file clang read for it
// (headers and system headers, as clang-tidy's own run listed them), every .clang-tidy file, the
// extra options and the tool's version. Only clean results are kept, in $KESTRELIN_TIDY_CACHE
// (~/.cache/kestrelin-tidy by default): a unit with findings is checked again each time and its
// findings printed. Paths in the checkout are kept relative to it, so clean clones share results.
// The files a unit read come from the check itself (a dependency list written beside it), as a
// compiler cache's direct mode keeps them: nothing is preprocessed only to look a result up.
//   node scripts/tidy.mjs BUILD_DIR [--extra=OPTION]... FILE...
// Exit status 1 when any unit has findings.
import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { availableParallelism, homedir, tmpdir } from "node:os";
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

// LLVM 22's clang-tidy (from Debian 12's security archive): a unit here, mostly GTK's and WebKit's
// headers, takes about a fifth of the time of the release's own clang-tidy 14 (7 s against 30-40 s
// for native/app/run.cpp).
const tidy = process.env.KESTRELIN_CLANG_TIDY ?? "clang-tidy-22";
const { stdout: version } = await run(tidy, ["--version"]);
const { stdout: configFiles } = await run("git", ["ls-files", "*.clang-tidy", ".clang-tidy"], { cwd: root });
const configs = await Promise.all(
  configFiles.split("\n").filter(Boolean).map(async (f) => `${f}\n${await readFile(path.join(root, f), "utf8")}`),
);
// The first item changes whenever what this script checks or keeps changes.
const common = ["kestrelin-tidy 2", version, ...configs, ...extra].join("\0");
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
const kept = (file) => (file.startsWith(root + "/") ? file.slice(root.length + 1) : file);
const found = (file) => (path.isAbsolute(file) ? file : path.join(root, file));

// The files of a make-style dependency list ("target: file file \<newline> file ..."), spaces in
// names escaped with a backslash.
function dependencies(text, directory) {
  const joined = text.replace(/\\\r?\n/g, " ");
  const colon = joined.search(/:(\s|$)/);
  const names = [];
  let name = "";
  const list = joined.slice(colon + 1);
  for (let i = 0; i < list.length; i++) {
    const c = list[i];
    if (c === "\\" && (list[i + 1] === " " || list[i + 1] === "#" || list[i + 1] === "\\")) {
      name += list[++i];
    } else if (c === "$" && list[i + 1] === "$") {
      name += "$";
      i++;
    } else if (/\s/.test(c)) {
      if (name) names.push(name);
      name = "";
    } else {
      name += c;
    }
  }
  if (name) names.push(name);
  return [...new Set(names.map((n) => path.resolve(directory, n)))].sort();
}

// The unit's identity before its headers are known: its text, flags and folder, and the check.
async function identity(file) {
  const entry = commands.get(path.resolve(root, file));
  if (!entry) throw new Error(`${file} has no compile command in ${buildDir}`);
  const args = await arguments_(entry);
  const flags = [];
  for (let i = 1; i < args.length; i++) {
    if (args[i] === "-o") i++;
    else if (args[i] !== "-c" && path.resolve(entry.directory, args[i]) !== path.resolve(root, file)) flags.push(args[i]);
  }
  const source = path.resolve(root, file);
  return {
    directory: entry.directory,
    key: sha256([common, file, strip(flags.join("\0")), strip(entry.directory), (await hashOf(source)) ?? ""].join("\0")),
  };
}

async function check(file) {
  const { key, directory } = await identity(file);
  const record = path.join(cacheDir, key.slice(0, 2), key);
  try {
    const { read } = JSON.parse(await readFile(record, "utf8"));
    const now = await Promise.all(read.map(([name]) => hashOf(found(name))));
    if (read.every(([, hash], i) => hash !== null && now[i] === hash)) return { file, cached: true, ok: true };
  } catch {
    // Never found clean with this text and these flags: check it.
  }
  const scratch = await mkdtemp(path.join(tmpdir(), "kestrelin-tidy-"));
  const depfile = path.join(scratch, "unit.d");
  try {
    try {
      await run(tidy, ["-p", buildDir, "--quiet", ...extra, `--extra-arg=-Wp,-MD,${depfile}`, file], {
        cwd: root,
        maxBuffer: 1 << 26,
      });
    } catch (error) {
      return { file, cached: false, ok: false, output: `${error.stdout ?? ""}${error.code === "ENOENT" ? error.message : ""}` };
    }
    // Kept only when every file it read can be read again to compare.
    const names = dependencies(await readFile(depfile, "utf8"), directory);
    const read = await Promise.all(names.map(async (name) => [kept(name), await hashOf(name)]));
    if (read.length > 0 && read.every(([, hash]) => hash !== null)) {
      await mkdir(path.dirname(record), { recursive: true });
      await writeFile(record, JSON.stringify({ file, read }));
    }
    return { file, cached: false, ok: true };
  } finally {
    await rm(scratch, { recursive: true, force: true });
  }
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
