// Start-up benchmark: time from process start to the page's first call, and the proportional
// memory (PSS) of the whole process tree, for the app and for the same framework showing an
// empty page. Run under a display: `xvfb-run -a node bench/startup.mjs [build-dir]`.
import { spawn } from "node:child_process";
import { readFileSync, readdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const build = process.argv[2] ?? "build";
const runs = Number(process.env.RUNS ?? 5);

function children() {
  const byParent = new Map();
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!byParent.has(ppid)) byParent.set(ppid, []);
      byParent.get(ppid).push(Number(pid));
    } catch {}
  }
  return byParent;
}

function treePssKiB(root) {
  const byParent = children();
  const all = [];
  const walk = (pid) => {
    all.push(pid);
    for (const c of byParent.get(pid) ?? []) walk(c);
  };
  walk(root);
  let total = 0;
  for (const pid of all) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      total += Number(m?.[1] ?? 0);
    } catch {}
  }
  return { kib: total, processes: all.length };
}

function once(binary) {
  return new Promise((resolve, reject) => {
    const home = mkdtempSync(join(tmpdir(), "qel-bench-"));
    const t0 = performance.now();
    const child = spawn(binary, [], { env: { ...process.env, XDG_CONFIG_HOME: home }, stdio: ["ignore", "pipe", "ignore"] });
    let buffered = "";
    let firstCall = null;
    const timer = setTimeout(() => (child.kill("SIGKILL"), reject(new Error("no call within 30 s"))), 30000);
    child.stdout.on("data", (d) => {
      if (firstCall !== null) return;
      buffered += d;
      if (/\bcall plugin:|\bcall \w/.test(buffered)) {
        firstCall = performance.now() - t0;
        // Let the page settle before measuring memory.
        setTimeout(() => {
          const pss = treePssKiB(child.pid);
          clearTimeout(timer);
          child.kill("SIGKILL");
          resolve({ ms: firstCall, ...pss });
        }, 2000);
      }
    });
    child.on("error", reject);
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function measure(name, binary) {
  const samples = [];
  for (let i = 0; i < runs; i++) samples.push(await once(binary));
  return {
    name,
    ms: median(samples.map((s) => s.ms)),
    mib: median(samples.map((s) => s.kib)) / 1024,
    processes: samples[0].processes,
  };
}

const app = await measure("qel-tools", join(build, "qel-tools"));
const empty = await measure("empty page", join(build, "qel-empty-page"));
console.log(`runs per binary: ${runs} (medians)`);
console.log("binary        first call (ms)  PSS of tree (MiB)  processes");
for (const r of [app, empty])
  console.log(`${r.name.padEnd(13)} ${r.ms.toFixed(0).padStart(15)}  ${r.mib.toFixed(1).padStart(17)}  ${r.processes}`);
console.log(`ratio app/empty: time ${(app.ms / empty.ms).toFixed(2)}, memory ${(app.mib / empty.mib).toFixed(2)}`);
