// Serial flood benchmark: the simulated module floods a reading port, the page counts and
// checks every byte. Prints the bytes per second delivered to the page, the latency from a
// byte written to the event that carries it (median, 99th percentile), and whether every
// byte arrived once and in order. Measures and prints; it asserts nothing.
//
//   QEL_APP=build-e2e/qel-tools xvfb-run -a node bench/serial_flood.mjs
//
// Needs root (the pty is shown as a serial device inside a private mount namespace).
// FLOOD_BYTES (default 10 MiB), CHUNK (bytes per write, default 4096) and PROBES (idle
// latency probes before the flood, default 100) change the run.
import { launchApp, waitForPage, invokeFromPage } from "../tests/e2e/harness.mjs";
import { SimModule, listedDevice } from "../tests/e2e/sim_module.mjs";
import { setTimeout as sleep } from "node:timers/promises";

const FLOOD_BYTES = Number(process.env.FLOOD_BYTES ?? 10 * 1024 * 1024);
const CHUNK = Number(process.env.CHUNK ?? 4096);
const PROBES = Number(process.env.PROBES ?? 100);
const PROBE_BYTES = 16;

// The byte stream: an LCG's top byte. A dropped, repeated or swapped byte breaks the
// sequence from there on, which a period-256 pattern would not always show.
function* stream() {
  let s = 1;
  for (;;) {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    yield s >>> 24;
  }
}
const PAGE_CHECKER = `
  const done = arguments[arguments.length - 1];
  const f = (window.__FLOOD__ = { n: 0, bad: -1, marks: [] });
  let s = 1;
  const previous = window.__QEL_EVENT__;
  window.__QEL_EVENT__ = (event, payload, label) => {
    if (event === "serialport-read") {
      for (const b of payload) {
        s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
        if (b !== s >>> 24 && f.bad < 0) f.bad = f.n;
        f.n++;
      }
      f.marks.push([performance.timeOrigin + performance.now(), f.n]);
    }
    if (previous) previous(event, payload, label);
  };
  window.__QEL__.invoke("plugin:event|listen", { event: "serialport-read" }).then(() => done(true), (e) => done(String(e)));
`;

// Byte-weighted latencies: for each byte, the time its event arrived less the time the
// write holding it was handed to the line. Answers [[latency ms, byte count], ...].
function byteLatencies(writes, marks, from, to) {
  const out = [];
  let w = 0;
  let prevN = 0;
  for (const [t, n] of marks) {
    let lo = Math.max(prevN, from);
    const hi = Math.min(n, to);
    prevN = n;
    while (lo < hi) {
      while (writes[w].offset + writes[w].length <= lo) w++;
      const end = Math.min(hi, writes[w].offset + writes[w].length);
      out.push([t - writes[w].t, end - lo]);
      lo = end;
    }
  }
  return out;
}

function percentile(weighted, p) {
  const sorted = [...weighted].sort((a, b) => a[0] - b[0]);
  const total = sorted.reduce((s, [, c]) => s + c, 0);
  let seen = 0;
  for (const [v, c] of sorted) {
    seen += c;
    if (seen >= p * total) return v;
  }
  return NaN;
}

const fmt = (ms) => `${ms.toFixed(1)} ms`;

async function main() {
  if (process.getuid?.() !== 0) {
    console.log("serial_flood: needs root to show a pty as a serial device; nothing measured");
    return;
  }
  const device = listedDevice() ?? "/dev/ttyS0";
  const sim = await SimModule.start();
  const app = await launchApp({ bind: `${sim.slave}:${device}` });
  try {
    await waitForPage(app.driver);
    const ready = await app.driver.executeAsyncScript(PAGE_CHECKER);
    if (ready !== true) throw new Error(`page cannot listen: ${ready}`);
    const invoke = async (cmd, args) => {
      const r = await invokeFromPage(app.driver, cmd, args);
      if (!r.ok || r.value.code !== 0) throw new Error(`${cmd}: ${JSON.stringify(r.value)}`);
    };
    await invoke("uart_open", { path: device, baudRate: "115200" });
    await invoke("uart_read", { path: device });

    const bytes = stream();
    const next = (n) => {
      const b = Buffer.alloc(n);
      for (let i = 0; i < n; i++) b[i] = bytes.next().value;
      return b;
    };
    const pageCount = () => app.driver.executeScript("return window.__FLOOD__.n");

    // Idle latency: small writes at random moments of the reader's passes.
    for (let i = 0; i < PROBES; i++) {
      await sim.write(next(PROBE_BYTES));
      const want = sim.writtenBytes;
      while ((await pageCount()) < want) await sleep(25);
      await sleep(20 + Math.random() * 40);
    }
    const probeEnd = sim.writtenBytes;

    console.log(`serial_flood: ${FLOOD_BYTES} bytes in writes of ${CHUNK} into ${device} (a pty)`);
    const floodStart = performance.timeOrigin + performance.now();
    // The line backs up at once, so writing takes about as long as delivering.
    for (let sent = 0; sent < FLOOD_BYTES; sent += CHUNK) {
      await sim.write(next(Math.min(CHUNK, FLOOD_BYTES - sent)));
      if (sent % (1024 * 1024) === 0 && sent) console.log(`  ${sent / (1024 * 1024)} MiB written`);
    }
    const writeEnd = performance.timeOrigin + performance.now();
    const total = sim.writtenBytes;
    // The reader forwards at most 1024 bytes per 20 ms pass; leave ample room for that.
    const deadline = Date.now() + (FLOOD_BYTES / 20000) * 1000 + 60000;
    while ((await pageCount()) < total && Date.now() < deadline) await sleep(500);
    await sleep(300); // anything beyond the last byte would show now
    const f = await app.driver.executeScript("return window.__FLOOD__");

    const floodMarks = f.marks.filter(([, n]) => n > probeEnd);
    const lastAt = floodMarks.length ? floodMarks.at(-1)[0] : NaN;
    const delivered = f.n - probeEnd;
    const rate = delivered / ((lastAt - floodStart) / 1000);
    const idle = byteLatencies(sim.written, f.marks, 0, probeEnd);
    const flood = byteLatencies(sim.written, f.marks, probeEnd, total);
    const chunkSizes = floodMarks.map(([, n], i) => n - (i ? floodMarks[i - 1][1] : probeEnd));

    console.log(`  module finished writing after ${((writeEnd - floodStart) / 1000).toFixed(1)} s`);
    console.log(`  delivered to the page: ${delivered} of ${total - probeEnd} bytes in ${((lastAt - floodStart) / 1000).toFixed(1)} s`);
    console.log(
      `  throughput: ${(rate / 1024).toFixed(1)} KiB/s (${Math.round(rate)} bytes/s), ${floodMarks.length} events, ` +
        `mean ${(delivered / floodMarks.length).toFixed(0)} bytes, largest ${Math.max(...chunkSizes)}`,
    );
    console.log(`  latency under the flood: median ${fmt(percentile(flood, 0.5))}, p99 ${fmt(percentile(flood, 0.99))}`);
    console.log(
      `  idle latency (${PROBES} probes of ${PROBE_BYTES} bytes): median ${fmt(percentile(idle, 0.5))}, p99 ${fmt(percentile(idle, 0.99))}`,
    );
    const intact = f.bad < 0 && f.n === total;
    console.log(`  every byte once and in order: ${intact ? "yes" : `NO (first wrong byte at ${f.bad}, ${f.n} of ${total} arrived)`}`);
    await invoke("uart_close", { path: device });
  } finally {
    await app.quit();
    sim.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
