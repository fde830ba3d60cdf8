// Start-up benchmark: the app against the same framework showing an empty page, run in
// alternating pairs. For each run: time from process start to the page's first call and to its
// first screen (the page's "plugin:app|name" call, made once the start view is mounted and two
// animation frames have passed), then, 2 s later, the RSS, PSS and USS of the whole process tree.
// Each figure is given per binary (median) and as the median of the per-pair ratios app/empty
// with their spread (lowest–highest).
// Run under a display: `RUNS=9 xvfb-run -a node bench/startup.mjs [build-dir]`.
import { spawn } from "node:child_process";
import { readFileSync, mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { processTable, processTree } from "./process_tree.mjs";

const build = process.argv[2] ?? "build";
const runs = Number(process.env.RUNS ?? 9);
const SETTLE_MS = 2000;

// Sums of the tree's processes, in KiB: RSS, PSS, and USS (its private pages, clean and dirty).
function treeMemory(root) {
  const table = processTable();
  const rootRow = table.find((r) => r.pid === root);
  const all = rootRow ? processTree(rootRow, table).map((r) => r.pid) : [];
  const sum = { rss: 0, pss: 0, uss: 0, processes: all.length };
  const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
  for (const pid of all) {
    try {
      const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      sum.rss += field(text, "Rss");
      sum.pss += field(text, "Pss");
      sum.uss += field(text, "Private_Clean") + field(text, "Private_Dirty");
    } catch {}
  }
  return sum;
}

function once(binary) {
  return new Promise((resolve, reject) => {
    const home = mkdtempSync(join(tmpdir(), "qel-bench-"));
    const t0 = performance.now();
    const child = spawn(binary, [], { env: { ...process.env, XDG_CONFIG_HOME: home }, stdio: ["ignore", "pipe", "ignore"] });
    let buffered = "";
    let firstCall = null;
    let firstScreen = null;
    const finish = (error, value) => {
      clearTimeout(timer);
      child.kill("SIGKILL");
      rmSync(home, { recursive: true, force: true });
      if (error) reject(error);
      else resolve(value);
    };
    const timer = setTimeout(() => finish(new Error(`${binary}: no first screen within 30 s`)), 30000);
    child.stdout.on("data", (d) => {
      if (firstScreen !== null) return;
      const now = performance.now() - t0;
      buffered += d;
      if (firstCall === null && /\bcall \S/.test(buffered)) firstCall = now;
      if (/\bcall plugin:app\|name\b/.test(buffered)) {
        firstScreen = now;
        setTimeout(() => finish(null, { firstCall, firstScreen, ...treeMemory(child.pid) }), SETTLE_MS);
      }
      // Only the tail can still hold the start of a line the next chunk completes.
      buffered = buffered.slice(-200);
    });
    child.on("error", (error) => finish(error));
  });
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

const metrics = [
  { key: "firstCall", label: "first call", unit: "ms", scale: 1, digits: 0 },
  { key: "firstScreen", label: "first screen", unit: "ms", scale: 1, digits: 0 },
  { key: "rss", label: "RSS of tree", unit: "MiB", scale: 1 / 1024, digits: 1 },
  { key: "pss", label: "PSS of tree", unit: "MiB", scale: 1 / 1024, digits: 1 },
  { key: "uss", label: "USS of tree", unit: "MiB", scale: 1 / 1024, digits: 1 },
];

const appBinary = join(build, "qel-tools");
const emptyBinary = join(build, "qel-empty-page");
const load = loadavg();
const pairs = [];
// One run of each, untimed, so both start from warm files.
await once(appBinary);
await once(emptyBinary);
for (let i = 0; i < runs; i++) {
  // Alternating which starts first, so neither always follows the other.
  if (i % 2 === 0) {
    const app = await once(appBinary);
    pairs.push({ app, empty: await once(emptyBinary) });
  } else {
    const empty = await once(emptyBinary);
    pairs.push({ app: await once(appBinary), empty });
  }
}
const loadAfter = loadavg();

console.log(
  `pairs: ${runs}; load average before ${load.map((l) => l.toFixed(2)).join(" ")}, after ${loadAfter.map((l) => l.toFixed(2)).join(" ")}`,
);
console.log(`processes in the tree: app ${pairs[0].app.processes}, empty page ${pairs[0].empty.processes}`);
console.log("figure               app (median)   empty (median)   ratio app/empty: median (lowest–highest)");
for (const m of metrics) {
  const show = (v) => `${(v * m.scale).toFixed(m.digits)} ${m.unit}`;
  const ratios = pairs.map((p) => p.app[m.key] / p.empty[m.key]);
  const line = [
    m.label.padEnd(18),
    show(median(pairs.map((p) => p.app[m.key]))).padStart(14),
    show(median(pairs.map((p) => p.empty[m.key]))).padStart(16),
    `   ${median(ratios).toFixed(2)} (${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)})`,
  ];
  console.log(line.join(" "));
}
