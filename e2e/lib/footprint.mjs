// What the program's processes cost the machine, read from /proc: memory (PSS, and the physical
// pages counted once across the program's own processes) and wake-ups per thread.
import { open, readFile, readdir } from "node:fs/promises";

async function children(pid) {
  const found = [];
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = await readFile(`/proc/${entry}/stat`, "utf8");
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === pid) found.push(Number(entry));
    } catch {
      // gone
    }
  }
  return found;
}

/** The process and all its descendants (the web and network processes, and their helpers). */
export async function processTree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(await children(all[i])));
  return all;
}

const readOr = (file, fallback) => readFile(file, "utf8").catch(() => fallback);

export async function processName(pid) {
  return (await readOr(`/proc/${pid}/comm`, "?")).trim();
}

/** PSS in KiB of each process of the tree, by process name. */
export async function pssByProcess(pid) {
  const parts = {};
  for (const each of await processTree(pid)) {
    const rollup = await readOr(`/proc/${each}/smaps_rollup`, "");
    const kib = Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    const name = await processName(each);
    parts[name] = (parts[name] ?? 0) + kib;
  }
  return parts;
}

const PAGE = 4096;
const PRESENT = 1n << 63n;
const PFN_MASK = (1n << 55n) - 1n;

/**
 * The resident physical pages of one process, as page-frame numbers (needs root: pagemap shows
 * frame numbers to privileged readers only). Only mappings with resident pages are read.
 */
async function framesOf(pid, into) {
  const smaps = await readOr(`/proc/${pid}/smaps`, "");
  const ranges = [];
  let current = null;
  for (const line of smaps.split("\n")) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
    if (head) {
      current = { start: BigInt(`0x${head[1]}`), end: BigInt(`0x${head[2]}`) };
      continue;
    }
    const rss = /^Rss:\s+(\d+) kB/.exec(line);
    if (rss && current && Number(rss[1]) > 0) ranges.push(current);
  }
  let map;
  try {
    map = await open(`/proc/${pid}/pagemap`, "r");
  } catch {
    return;
  }
  try {
    const chunkPages = 65536;
    const buffer = Buffer.alloc(chunkPages * 8);
    for (const { start, end } of ranges) {
      let page = start / BigInt(PAGE);
      const last = end / BigInt(PAGE);
      while (page < last) {
        const count = Number(last - page < BigInt(chunkPages) ? last - page : BigInt(chunkPages));
        const { bytesRead } = await map.read(buffer, 0, count * 8, Number(page * 8n));
        for (let i = 0; i + 8 <= bytesRead; i += 8) {
          const entry = buffer.readBigUInt64LE(i);
          if ((entry & PRESENT) !== 0n) into.add(Number(entry & PFN_MASK));
        }
        if (bytesRead === 0) break;
        page += BigInt(count);
      }
    }
  } finally {
    await map.close();
  }
}

/**
 * The memory of the tree counted alone, in KiB: every resident physical page that any of its
 * processes maps, each counted once however many of them map it. Unlike PSS it does not fall
 * when some other program shares the same library pages.
 */
export async function aloneKiB(pid) {
  const frames = new Set();
  for (const each of await processTree(pid)) await framesOf(each, frames);
  // A frame number of 0 means the reader may not see frames (not root): no figure then.
  if (frames.size === 0 || (frames.size === 1 && frames.has(0))) return null;
  return (frames.size * PAGE) / 1024;
}

/** Total PSS and memory counted alone, in MiB, with PSS by process. */
export async function memory(pid) {
  const parts = await pssByProcess(pid);
  const pss = Object.values(parts).reduce((a, b) => a + b, 0) / 1024;
  const alone = await aloneKiB(pid);
  return { pss, alone: alone === null ? null : alone / 1024, parts };
}

/** Context switches (voluntary and not) of every thread of the tree, by thread id. */
export async function switches(pid) {
  const threads = new Map();
  for (const each of await processTree(pid)) {
    const processLabel = await processName(each);
    let tasks = [];
    try {
      tasks = await readdir(`/proc/${each}/task`);
    } catch {
      continue;
    }
    // Threads of one name are told apart by their order of creation (#2, #3...); the process's
    // first thread is "main".
    const seen = {};
    for (const task of tasks.map(Number).sort((a, b) => a - b)) {
      const status = await readOr(`/proc/${each}/task/${task}/status`, "");
      const voluntary = Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)?.[1] ?? 0);
      const forced = Number(/^nonvoluntary_ctxt_switches:\s+(\d+)/m.exec(status)?.[1] ?? 0);
      let name = (/^Name:\s+(.*)$/m.exec(status)?.[1] ?? "?").trim();
      if (task === each) name = "main";
      seen[name] = (seen[name] ?? 0) + 1;
      if (seen[name] > 1) name = `${name} #${seen[name]}`;
      threads.set(`${each}/${task}`, { label: `${processLabel}: ${name}`, count: voluntary + forced });
    }
  }
  return threads;
}

/**
 * Wake-ups of the tree's threads over `seconds`, as a total and by thread (process name and
 * thread name; threads of the same name added up), both per minute.
 */
export async function wakeups(pid, seconds, sleep) {
  const before = await switches(pid);
  await sleep(seconds * 1000);
  const after = await switches(pid);
  const byThread = {};
  let total = 0;
  for (const [id, { label, count }] of after) {
    const delta = count - (before.get(id)?.count ?? 0);
    if (delta <= 0) continue;
    byThread[label] = (byThread[label] ?? 0) + delta;
    total += delta;
  }
  const scale = 60 / seconds;
  for (const label of Object.keys(byThread)) byThread[label] = Math.round(byThread[label] * scale);
  return { total: Math.round(total * scale), byThread };
}
