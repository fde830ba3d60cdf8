// Log flood benchmark: a simulated module floods the port opened from the toolbar with
// numbered test frames (type 01, a 16-bit sequence number as payload), as fast as the line
// takes them or at a set rate. Prints the frames per second reaching the log, frames lost or
// out of order, whether the rows shown are the last 50 frames in order, the page's capacity
// (frames per second of its thread's CPU time, this probe's own time taken off, beside the
// console's handling alone, timed in the page), the worst delay of a 10 ms timer in the page,
// CPU % of the process tree and its RSS after one minute and at the end. Measures and prints;
// it asserts nothing.
//
//   QEL_APP=build-e2e/qel-tools xvfb-run -a -s "-screen 0 1600x1200x24" node bench/log_flood.mjs
//
// Needs root (the pty is shown as a serial device inside a private mount namespace).
// FLOOD_S: length of the flood in seconds (default 60; 600 for the ten-minute RSS figure).
// RATE: frames per second to send (default 0: as fast as the line takes them).
// RSS_AT_S: when the first RSS figure is taken, in seconds into the flood (default 60).
import { readFileSync } from "node:fs";
import { loadavg } from "node:os";
import { setTimeout as sleep } from "node:timers/promises";
import { makeConfigHome } from "../tests/e2e/harness.mjs";
import { processTable, processTree } from "./process_tree.mjs";
import { startOnLine } from "../tests/e2e/pages/console.mjs";
import { frame, now } from "../tests/e2e/sim_module.mjs";

const FLOOD_S = Number(process.env.FLOOD_S ?? 60);
const RATE = Number(process.env.RATE ?? 0);
const RSS_AT_S = Number(process.env.RSS_AT_S ?? 60);
const CLK_TCK = 100;
const PAGE_SIZE_KIB = 4;

// In the page: checks every frame the events carry (before the console sees the event), times
// the console's handling of each event and its own work, samples a 10 ms timer and, once a
// second before a paint, the rows the log table shows.
const PAGE_PROBE = `
  const done = arguments[arguments.length - 1];
  const p = (window.__LOG_FLOOD__ = {
    frames: 0, lost: 0, disorder: 0, last: -1, events: 0, bytes: 0, lastEventAt: 0,
    handleMs: 0, worstEventMs: 0, probeMs: 0,
    ticks: 0, timerWorstMs: 0, lateHistogram: new Array(1001).fill(0), measuring: false,
    samples: 0, badSamples: 0, firstBad: null, worstLag: 0, marks: [], lateTicks: [],
  });
  let state = 0, content = [];
  const seqOf = (c) => (c.length === 4 && c[0] === 1 ? (c[1] << 8) | c[2] : -1);
  const check = (bytes) => {
    for (const b of bytes) {
      if (b === 0xc0) { state = 1; content = []; continue; }
      if (state === 0) continue;
      if (state === 2) {
        const u = b === 0xdc ? 0xc0 : b === 0xdd ? 0xdb : b === 0xde ? 0xd0 : -1;
        if (u < 0) { state = 0; continue; }
        content.push(u); state = 1; continue;
      }
      if (b === 0xdb) { state = 2; continue; }
      if (b !== 0xd0) { content.push(b); continue; }
      state = 0;
      const seq = seqOf(content);
      if (seq < 0) continue;
      if (p.last >= 0) {
        const step = (seq - p.last + 65536) % 65536;
        if (step === 0 || step > 32768) p.disorder++;
        else p.lost += step - 1;
      }
      p.last = seq;
      p.frames++;
    }
  };
  const previous = window.__QEL_EVENT__;
  window.__QEL_EVENT__ = (event, payload, label) => {
    if (event !== "serialport-read") return previous(event, payload, label);
    const c0 = performance.now();
    check(payload);
    p.events++;
    p.lastEventAt = performance.timeOrigin + performance.now();
    p.bytes += payload.length;
    const t0 = performance.now();
    p.probeMs += t0 - c0;
    previous(event, payload, label);
    const t1 = performance.now();
    p.handleMs += t1 - t0;
    if (t1 - t0 > p.worstEventMs) p.worstEventMs = t1 - t0;
  };
  // The rows shown: 50 frames in order, how far behind the newest, and with all: the newest.
  const seqText = (s) => "test cmd: 0x" + s.toString(16).padStart(4, "0");
  p.checkRows = (newest) => {
    const c0 = performance.now();
    const rows = [...document.querySelectorAll(".app-log-table .el-table__body tr")].map((tr) => tr.querySelectorAll("td")[2]?.textContent ?? "");
    const want = Math.min(50, p.frames);
    const lastShown = rows.length ? parseInt(rows[rows.length - 1].slice(12), 16) : -1;
    const lag = (p.last - lastShown + 65536) % 65536;
    const ok = rows.length === want && rows.every((r, i) => r === seqText((lastShown - (want - 1 - i) + 65536) % 65536)) &&
      (newest ? lag === 0 : lag < 32768);
    p.samples++;
    if (ok && lag > p.worstLag) p.worstLag = lag;
    if (!ok) {
      p.badSamples++;
      if (!p.firstBad) p.firstBad = { shown: rows.slice(-3), newest: p.last, count: rows.length };
    }
    p.probeMs += performance.now() - c0;
    return ok;
  };
  let prev = performance.now();
  setInterval(() => {
    const t = performance.now();
    const late = t - prev - 10;
    prev = t;
    if (!p.measuring) return;
    p.ticks++;
    if (late > p.timerWorstMs) p.timerWorstMs = late;
    if (late > 40 && p.lateTicks.length < 20) p.lateTicks.push([Math.round(late), p.frames]);
    p.lateHistogram[Math.max(0, Math.min(1000, Math.round(late)))]++;
  }, 10);
  setInterval(() => {
    p.marks.push([performance.timeOrigin + performance.now(), p.frames]);
    if (p.measuring) requestAnimationFrame(() => p.checkRows(false));
  }, 1000);
  done(true);
`;

// The process tree of the app: the qel-tools process started for this run (found by its
// configuration home) and everything below it.
function appTree(configHome) {
  const table = processTable();
  const root = table.find((r) => {
    if (!r.comm.startsWith("qel-tools")) return false;
    try {
      return readFileSync(`/proc/${r.pid}/environ`, "utf8").split("\0").includes(`XDG_CONFIG_HOME=${configHome}`);
    } catch {
      return false;
    }
  });
  return root ? processTree(root, table) : [];
}

function cpuTicks(path) {
  try {
    const stat = readFileSync(path, "utf8");
    const rest = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(rest[11]) + Number(rest[12]);
  } catch {
    return 0;
  }
}

function rssKiB(pid) {
  try {
    return Number(readFileSync(`/proc/${pid}/statm`, "utf8").split(" ")[1]) * PAGE_SIZE_KIB;
  } catch {
    return 0;
  }
}

// CPU ticks per process and of the web process's main thread (the page's thread).
function treeSample(tree) {
  const byName = {};
  let total = 0;
  let pageThread = 0;
  for (const { pid, comm } of tree) {
    const t = cpuTicks(`/proc/${pid}/stat`);
    total += t;
    byName[comm] = (byName[comm] ?? 0) + t;
    if (comm === "WebKitWebProces") pageThread += cpuTicks(`/proc/${pid}/task/${pid}/stat`);
  }
  return { at: now(), total, byName, pageThread, rss: tree.reduce((s, { pid }) => s + rssKiB(pid), 0) };
}

const mib = (kib) => (kib / 1024).toFixed(1);
const load = () =>
  loadavg()
    .map((l) => l.toFixed(2))
    .join(" ");

// The module's side: numbered frames, as fast as the line takes them or paced to RATE.
class Flood {
  constructor(sim) {
    this.sim = sim;
    this.seq = 0;
    this.sent = 0;
    this.stopped = false;
  }
  frames(n) {
    const bytes = [];
    for (let i = 0; i < n; i++) {
      const s = this.seq;
      this.seq = (this.seq + 1) % 65536;
      bytes.push(...frame(0x01, [s >> 8, s & 0xff]));
    }
    this.sent += n;
    return bytes;
  }
  async run(untilMs) {
    if (RATE > 0) {
      const start = now();
      while (!this.stopped && now() < untilMs) {
        const due = Math.floor(((now() - start) / 1000) * RATE) - this.sent;
        if (due > 0) await this.sim.write(this.frames(due));
        await sleep(10);
      }
    } else {
      while (!this.stopped && now() < untilMs) await this.sim.write(this.frames(512));
    }
    this.lastWriteAt = now();
  }
}

async function main() {
  if (process.getuid?.() !== 0) {
    console.log("log_flood: needs root to show a pty as a serial device; nothing measured");
    return;
  }
  const home = makeConfigHome();
  const { sim, app, driver } = await startOnLine(home, { open: true });
  try {
    if ((await driver.executeAsyncScript(PAGE_PROBE)) !== true) throw new Error("page probe failed");
    const tree = appTree(home);
    console.log(
      `log_flood: ${FLOOD_S} s of test frames at ${RATE > 0 ? `${RATE} frames/s` : "full rate"}; ` +
        `process tree: ${tree.map((r) => r.comm).join(", ")}; load ${load()}`,
    );
    const idle = treeSample(tree);
    await driver.executeScript("window.__LOG_FLOOD__.measuring = true");
    const before = treeSample(tree);
    const flood = new Flood(sim);
    const startedAt = now();
    const running = flood.run(startedAt + FLOOD_S * 1000);

    let rssAt = null;
    for (let s = 1; now() < startedAt + FLOOD_S * 1000; s++) {
      await sleep(Math.max(0, startedAt + s * 1000 - now()));
      if (!rssAt && s >= RSS_AT_S) rssAt = treeSample(tree);
      if (s % 60 === 0 && s < FLOOD_S) {
        const p = await driver.executeScript("const p = window.__LOG_FLOOD__; return [p.frames, p.lost, p.timerWorstMs]");
        console.log(`  ${s} s: ${flood.sent} frames sent, ${p[0]} in the page, ${p[1]} lost, worst timer delay ${p[2].toFixed(0)} ms`);
      }
    }
    await running;
    const end = treeSample(tree);
    const pageAtEnd = await driver.executeScript("window.__LOG_FLOOD__.measuring = false; return window.__LOG_FLOOD__");

    // Let the page take what is still on the line, then look at the rows once more.
    const drainDeadline = Date.now() + 600_000;
    let drained = pageAtEnd;
    while (Date.now() < drainDeadline) {
      drained = await driver.executeScript("return window.__LOG_FLOOD__");
      if (drained.frames + drained.lost >= flood.sent) break;
      await sleep(200);
    }
    await sleep(1500); // the view follows within its longest refresh interval
    const finalRows = await driver.executeScript("return window.__LOG_FLOOD__.checkRows(true)");
    const final = await driver.executeScript("return window.__LOG_FLOOD__");

    const floodS = (end.at - before.at) / 1000;
    const frames = pageAtEnd.frames;
    const steady = pageAtEnd.marks.filter(([t]) => t >= startedAt + 5000 && t <= startedAt + FLOOD_S * 1000);
    const steadyRate = steady.length > 1 ? (steady.at(-1)[1] - steady[0][1]) / ((steady.at(-1)[0] - steady[0][0]) / 1000) : NaN;
    const threadS = (end.pageThread - before.pageThread) / CLK_TCK;
    const pageS = threadS - pageAtEnd.probeMs / 1000;
    const share = (s) => `${((s / floodS) * 100).toFixed(1)} %`;
    const cpu = (name) => (((end.byName[name] ?? 0) - (before.byName[name] ?? 0)) / CLK_TCK / floodS) * 100;
    const lateP = (q) => {
      let seen = 0;
      for (let ms = 0; ms < pageAtEnd.lateHistogram.length; ms++) {
        seen += pageAtEnd.lateHistogram[ms];
        if (seen >= q * pageAtEnd.ticks) return ms;
      }
      return NaN;
    };

    console.log(`  module sent ${flood.sent} frames in ${floodS.toFixed(1)} s (${Math.round(flood.sent / floodS)} frames/s)`);
    console.log(
      `  frames reaching the log: ${frames} during the flood, ${Math.round(steadyRate)} frames/s after the first 5 s; ` +
        `on the line still at the end ${flood.sent - frames}`,
    );
    console.log(
      `  frames lost: ${final.lost}, out of order: ${final.disorder}; reached the page in all: ${final.frames} of ${flood.sent}, ` +
        `the last ${((final.lastEventAt - flood.lastWriteAt) / 1000).toFixed(1)} s after the module's last write`,
    );
    console.log(
      `  rows shown: 50 frames in order in ${pageAtEnd.samples - pageAtEnd.badSamples} of ${pageAtEnd.samples} samples ` +
        `during the flood (at most ${pageAtEnd.worstLag} frames behind the newest); the last 50 frames after it: ${finalRows ? "yes" : "NO"}` +
        (pageAtEnd.firstBad ? ` (first bad sample: ${JSON.stringify(pageAtEnd.firstBad)})` : ""),
    );
    console.log(
      `  page capacity: ${Math.round(frames / pageS)} frames/s, ${((pageS / frames) * 1e6).toFixed(1)} us of the page's thread a frame ` +
        `(the thread busy ${share(threadS)}, less this probe's ${share(pageAtEnd.probeMs / 1000)}: event delivery, the console, ` +
        `renders, style, layout, paint)`,
    );
    console.log(
      `  the console's handling of the events alone: ${((pageAtEnd.handleMs / frames) * 1000).toFixed(2)} us a frame, ` +
        `${Math.round(frames / (pageAtEnd.handleMs / 1000))} frames/s (${share(pageAtEnd.handleMs / 1000)}); worst event ` +
        `${pageAtEnd.worstEventMs.toFixed(1)} ms; ${pageAtEnd.events} events of ${(pageAtEnd.bytes / pageAtEnd.events).toFixed(0)} bytes`,
    );
    console.log(
      `  10 ms timer in the page: worst delay ${pageAtEnd.timerWorstMs.toFixed(1)} ms, p99 ${lateP(0.99)} ms, ` +
        `p99.9 ${lateP(0.999)} ms over ${pageAtEnd.ticks} ticks; late by over 40 ms: ` +
        (pageAtEnd.lateTicks.map(([ms, at]) => `${ms} ms at frame ${at}`).join(", ") || "none"),
    );
    console.log(
      `  CPU of the process tree: ${(((end.total - before.total) / CLK_TCK / floodS) * 100).toFixed(1)} % of one core ` +
        `(${Object.keys(end.byName)
          .map((n) => `${n} ${cpu(n).toFixed(1)} %`)
          .join(", ")})`,
    );
    console.log(
      `  RSS of the tree: idle ${mib(idle.rss)} MiB, at ${RSS_AT_S} s ${rssAt ? mib(rssAt.rss) : "-"} MiB, ` +
        `at the end (${FLOOD_S} s) ${mib(end.rss)} MiB` +
        (rssAt ? ` (${(((end.rss - rssAt.rss) / rssAt.rss) * 100).toFixed(1)} % from ${RSS_AT_S} s)` : ""),
    );
    console.log(`  load average at the end: ${load()}`);
  } finally {
    await app.quit();
    sim.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
