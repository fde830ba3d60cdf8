// Data-point table benchmark: a linkkit project with a table of N rows, the port opened from
// the toolbar and the table's view shown; the simulated module sends data-point sets and
// waits for each automatic answer. Prints, per table size, raw and JSON: the delay from the
// module's write of a set to the first byte of its answer (p50, p99 over the sets, once with
// the same value every time and once with a new value each set), the time from the import's
// confirmation to the table painted with its rows, and the time from a double click on an
// identifier cell to its input painted with the focus. Measures and prints; asserts nothing.
//
//   QEL_APP=build-e2e/qel-tools xvfb-run -a -s "-screen 0 1600x1200x24" node bench/table_answer.mjs
//
// Needs root (the pty is shown as a serial device inside a private mount namespace).
// ROWS (default 250,1000,2000), SETS (default 30) and FORMATS (default raw,json) change the run;
// PROFILE=1 also prints where the page's time went for each set.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir, loadavg, cpus } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { makeConfigHome, writeProjects, describedProject } from "../tests/e2e/harness.mjs";
import { ascii } from "../tests/e2e/sim_module.mjs";
import { startOnLine, chooseMenu, currentPath } from "../tests/e2e/pages/console.mjs";
import { clickFooter, waitForDialog, chooseFileInDialog } from "../tests/e2e/pages/cloud.mjs";

const ROWS = (process.env.ROWS ?? "250,1000,2000").split(",").map(Number);
const SETS = Number(process.env.SETS ?? 30);
const FORMATS = (process.env.FORMATS ?? "raw,json").split(",");
const PROFILE = process.env.PROFILE === "1";

// The row every set fills: the first of tag 250 in the script, its twin in the thing model.
const FILLED = 249;

const script = (n) =>
  JSON.stringify(Array.from({ length: n }, (_, i) => ({ tag: (i % 250) + 1, identifier: `m${i}`, dataType: "uint8_t" })));
const thingModel = (n) =>
  JSON.stringify({ properties: Array.from({ length: n }, (_, i) => ({ name: `m${i}`, identifier: `m${i}`, dataType: { type: "int" } })) });

const setFrame = {
  raw: (value) => [0x26, [0xfa, 0x01, value]],
  json: (value) => [0x27, [0x01, ...ascii(`{"m${FILLED}":${value}}`)]],
};

// In the page: times each serialport-read event's handling (the handlers, then the page's
// own reactive work, then the frame that paints it), and the answer of a file read.
const PAGE_PROBE = `
  const probe = (window.__BENCH__ = { events: [], readAnswered: null, arrivals: [], sends: [] });
  const epoch = () => performance.timeOrigin + performance.now();
  const previous = window.__QEL_EVENT__;
  window.__QEL_EVENT__ = (event, payload, label) => {
    if (event !== "serialport-read") return previous(event, payload, label);
    probe.arrivals.push(epoch());
    const t0 = performance.now();
    previous(event, payload, label);
    const t1 = performance.now();
    let t2, t3;
    // Queued after the page's own flush of reactive work; the read of a size then forces the
    // style and layout work that the change left.
    Promise.resolve().then(() => {
      t2 = performance.now();
      void document.body.offsetHeight;
      t3 = performance.now();
    });
    requestAnimationFrame(() => setTimeout(() => probe.events.push({
      handler: t1 - t0, flush: t2 - t1, layout: t3 - t2, painted: performance.now() - t0 })));
  };
  const channel = window.webkit.messageHandlers.qel;
  const post = channel.postMessage.bind(channel);
  channel.postMessage = (message) => {
    if (message.cmd === "uart_send") probe.sends.push(epoch());
    const answer = post(message);
    if (message.cmd === "custom_read_file") answer.then(() => (probe.readAnswered = performance.now()));
    return answer;
  };`;

// In the page: resolves with the ms from \`t0\` to the end of the first frame that paints the
// table with the identifier \`first\` in its body.
const WAIT_FOR_ROW = `
  function waitForRow(first, t0, done) {
    const shown = () => [...document.querySelectorAll(".app-thing-table .el-table__body-wrapper tbody tr")]
      .some((tr) => tr.cells[2]?.textContent.trim() === first);
    const check = () => {
      if (shown()) setTimeout(() => done(performance.now() - t0));
      else if (performance.now() - t0 > 60000) done(-1);
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  }`;

async function importRaw(driver, n) {
  await clickFooter(driver, "脚本");
  await waitForDialog(driver, "app-script-dialog", true);
  return driver.executeAsyncScript(
    `${WAIT_FOR_ROW}
    const [text, done] = arguments;
    const area = document.querySelector(".app-script-dialog textarea");
    area.value = text;
    area.dispatchEvent(new Event("input", { bubbles: true }));
    setTimeout(() => {
      const t0 = performance.now();
      document.querySelector(".app-script-confirm").click();
      waitForRow("m0", t0, done);
    }, 100);`,
    script(n),
  );
}

async function importJson(driver, n) {
  const file = join(mkdtempSync(join(tmpdir(), "qel-bench-")), "model.json");
  writeFileSync(file, thingModel(n));
  await clickFooter(driver, "完整物模型");
  await chooseFileInDialog(file);
  return driver.executeAsyncScript(`${WAIT_FOR_ROW}
    const done = arguments[arguments.length - 1];
    const wait = () => {
      const t0 = window.__BENCH__.readAnswered;
      if (t0 === null) setTimeout(wait, 5);
      else waitForRow("m0", t0, done);
    };
    wait();`);
}

// A double click on the identifier cell of one row; ms until its input is painted focused.
function editCell(driver, row) {
  return driver.executeAsyncScript(
    `
    const [row, done] = arguments;
    const body = document.querySelector(".app-thing-table .el-table__body-wrapper");
    const tr = [...body.querySelectorAll("tbody tr")].find((tr) => tr.cells[2]?.textContent.trim() === "m" + row);
    if (!tr) return done(-1);
    const target = tr.cells[2].querySelector(".cell > *") ?? tr.cells[2];
    const t0 = performance.now();
    target.dispatchEvent(new MouseEvent("dblclick", { bubbles: true, cancelable: true, view: window }));
    const check = () => {
      const input = tr.cells[2].querySelector("input");
      if (input && document.activeElement === input) setTimeout(() => { done(performance.now() - t0); input.blur(); });
      else if (performance.now() - t0 > 10000) done(-1);
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);`,
    row,
  );
}

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(p * sorted.length) - 1)];
};

// Each set's delay, and with PROFILE its legs: the line and the reader to the page's event, the
// page to its send, and the host to the first byte on the line.
async function answerDelays(driver, sim, format, changing) {
  const delays = [];
  const legs = [];
  for (let k = 0; k < SETS; k++) {
    sim.clear();
    if (PROFILE) await driver.executeScript("window.__BENCH__.arrivals = []; window.__BENCH__.sends = []");
    const [type, payload] = setFrame[format](changing ? (k % 200) + 10 : 7);
    const written = await sim.writeFrame(type, payload);
    await sim.waitForBytes(1, 15000);
    const answered = sim.received.length ? sim.received[0].t : NaN;
    delays.push(answered - written.t);
    if (PROFILE) {
      const [arrival, send] = await driver.executeScript("return [window.__BENCH__.arrivals[0], window.__BENCH__.sends[0]]");
      legs.push({ delivery: arrival - written.t, page: send - arrival, host: answered - send });
    }
    await sleep(150 + Math.random() * 100);
  }
  delays.legs = legs;
  return delays;
}

async function measure(format, n) {
  const name = `bench@115200@linkkit@${format}`;
  const home = makeConfigHome();
  writeProjects(home, name, { [name]: describedProject(name) });
  const { app, sim, driver } = await startOnLine(home, { open: true });
  try {
    await chooseMenu(driver, "控制指令");
    const view = `/linkkit_${format}`;
    for (let i = 0; (await currentPath(driver)) !== view; i++) {
      if (i > 100) throw new Error(`no ${view}`);
      await sleep(50);
    }
    await sleep(700);
    await driver.executeScript(PAGE_PROBE);
    const imported = format === "raw" ? await importRaw(driver, n) : await importJson(driver, n);
    await sleep(1500);
    const same = await answerDelays(driver, sim, format, false);
    const changing = await answerDelays(driver, sim, format, true);
    // The log's view may still owe the last answers' rows; the edit is timed on its own.
    await sleep(1000);
    const edits = [];
    for (const row of [0, 1, 2]) {
      edits.push(await editCell(driver, row));
      await sleep(300);
    }
    const events = await driver.executeScript("return window.__BENCH__.events");
    return { imported, same, changing, edit: Math.max(...edits), events };
  } finally {
    await app.quit();
    sim.stop();
  }
}

const f = (ms) => (Number.isFinite(ms) && ms >= 0 ? ms.toFixed(0).padStart(6) : "     -");
const p50p99 = (values) => `${f(percentile(values, 0.5))} /${f(percentile(values, 0.99))}`;

async function main() {
  if (process.getuid?.() !== 0) {
    console.log("table_answer: needs root to show a pty as a serial device; nothing measured");
    return;
  }
  const load = () =>
    loadavg()
      .map((l) => l.toFixed(1))
      .join(" ");
  console.log(`table_answer: ${SETS} sets per column, ${cpus().length} cores, load average at start ${load()}`);
  console.log("answer delay in ms from the module's write to the first byte of the answer; import and edit in ms to the frame painted");
  console.log("format   rows | same value p50   p99 | new value p50   p99 | import |  edit");
  for (const format of FORMATS) {
    for (const n of ROWS) {
      const r = await measure(format, n);
      console.log(
        `${format.padEnd(6)} ${String(n).padStart(6)} |       ${f(percentile(r.same, 0.5))} ${f(percentile(r.same, 0.99))} |` +
          `      ${f(percentile(r.changing, 0.5))} ${f(percentile(r.changing, 0.99))} | ${f(r.imported)} | ${f(r.edit)}`,
      );
      if (PROFILE) {
        const sets = r.events.slice(-2 * SETS);
        for (const [label, list] of [
          ["same", sets.slice(0, SETS)],
          ["new", sets.slice(SETS)],
        ]) {
          const part = (key) => p50p99(list.map((e) => e[key]));
          console.log(
            `         page per set (${label} value), p50 /p99 ms: handlers ${part("handler")}, ` +
              `reactive flush ${part("flush")}, style and layout ${part("layout")}, set to painted frame ${part("painted")}`,
          );
        }
        for (const [label, legs] of [
          ["same", r.same.legs],
          ["new", r.changing.legs],
        ]) {
          const leg = (key) => p50p99(legs.map((l) => l[key]));
          console.log(
            `         answer's legs (${label} value), p50 /p99 ms: module's write to the page's event ${leg("delivery")}, ` +
              `event to the send ${leg("page")}, send to the first byte ${leg("host")}; slowest: ` +
              legs
                .map((l, k) => [l.delivery + l.page + l.host, k, l])
                .sort((a, b) => b[0] - a[0])
                .slice(0, 3)
                .map(([total, k, l]) => `set ${k + 1} ${f(total)} = ${[l.delivery, l.page, l.host].map((v) => v.toFixed(0)).join(" + ")}`)
                .join(", "),
          );
        }
      }
    }
  }
  console.log(`load average at the end ${load()}`);
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
