// The page's frame through the real window: start-up from the store, the view menu, the
// port controls and the traffic log against the simulated module on a pty.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { setTimeout as sleep } from "node:timers/promises";
import { launchApp, waitForPage, makeConfigHome, settles, invokeFromPage, writeProjects, describedProject } from "./harness.mjs";
import { frame, ascii, lineDevice, lineSkip } from "./sim_module.mjs";
import {
  waitForLayout,
  startOnLine,
  projectName,
  currentPath,
  menuLabels,
  chooseMenu,
  portOptions,
  choosePort,
  flipSwitch,
  switchIsOn,
  openPort,
  logRows,
  waitForLogRow,
  clearLog,
  serialCalls,
} from "./pages/console.mjs";
import { saveShot } from "./pages/shots.mjs";
import {
  chooseProjectMenu,
  openEditForm,
  focusSelect,
  selectListShown,
  pressEscape,
  newDrawerShown,
  waitForHidden,
  NEW,
} from "./pages/projects.mjs";

const device = lineDevice;
const serialSkip = lineSkip;

describe("first run", () => {
  let app;
  before(async () => {
    app = await launchApp();
    await waitForPage(app.driver);
    await waitForLayout(app.driver);
  });
  after(async () => app?.quit());

  test("shows the default project, and every menu item leads to the generic view", async () => {
    const { driver } = app;
    assert.equal(await projectName(driver), "test@115200");
    assert.equal(await currentPath(driver), "/test");
    assert.deepEqual(await menuLabels(driver), ["基本指令", "控制指令", "自定义指令"]);
    for (const label of ["控制指令", "自定义指令", "基本指令"]) {
      await chooseMenu(driver, label);
      await sleep(100);
      assert.equal(await currentPath(driver), "/test", label);
    }
    await saveShot(driver, "shell-first-run");
  });

  test("the switch springs back with no port chosen", async () => {
    const { driver } = app;
    await flipSwitch(driver);
    assert.equal(await switchIsOn(driver), true);
    await settles(() => switchIsOn(driver), false, "the switch springs back");
  });

  test("answers reach the page with their members in the host's order", async () => {
    const orders = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      Promise.all(Array.from({ length: 20 }, () => window.__QEL__.invoke("uart_close", { path: "x" })))
        .then((answers) => done(answers.map((a) => Object.keys(a).join())), (e) => done(String(e)));`);
    assert.deepEqual(new Set(orders), new Set(["code,message"]));
  });

  test("a port path holding a NUL names no port", async () => {
    const path = "/dev/ttyS0\u0000x";
    const open = await invokeFromPage(app.driver, "uart_open", { path, baudRate: "115200" });
    assert.deepEqual(open, { ok: true, value: { code: -1, message: `创建串口 ${path} 失败!` } });
    const send = await invokeFromPage(app.driver, "uart_send", { path, value: [1] });
    assert.deepEqual(send.value, { code: -1, message: "没有打开串口" });
  });
});

describe("a stored raw project on the serial line", { skip: serialSkip }, () => {
  const name = "lamp@9600@linkkit@raw";
  let sim;
  let app;
  before(async () => {
    const home = makeConfigHome();
    writeProjects(home, name, { "test@115200": describedProject("test@115200"), [name]: describedProject(name) });
    ({ sim, app } = await startOnLine(home));
  });
  after(async () => {
    await app?.quit();
    sim?.stop();
  });

  test("opens the stored project at its start view, with the firmware menu item", async () => {
    const { driver } = app;
    assert.equal(await projectName(driver), name);
    assert.equal(await currentPath(driver), "/linkkit_index");
    assert.deepEqual(await menuLabels(driver), ["基本指令", "控制指令", "MCU OTA ", "自定义指令"]);
    await chooseMenu(driver, "控制指令");
    await settles(() => currentPath(driver), "/linkkit_raw");
    await chooseMenu(driver, "自定义指令");
    await settles(() => currentPath(driver), "/custom");
  });

  test("the port list comes from the host each time it opens", async () => {
    const names = await portOptions(app.driver);
    assert.ok(names.includes(device), JSON.stringify(names));
    assert.ok(!names.includes(""), "the initial empty option is gone");
  });

  test("received frames become rx rows in order; a failing handler loses nothing", async () => {
    const { driver } = app;
    await openPort(driver, device);
    await sim.write([...frame(0x27, [0x01, ...ascii("{bad")]), ...frame(0x01, [0x31, 0x32])]);
    await waitForLogRow(driver, (r) => r.detail === "test cmd: 0x3132");
    const rows = await logRows(driver);
    assert.deepEqual(
      rows.map((r) => [r.io, r.raw.trim(), r.detail]),
      [
        [
          "rx",
          "c0 27 01 7b 62 61 64 " +
            frame(0x27, [0x01, ...ascii("{bad")])
              .slice(-2)
              .map((b) => b.toString(16).padStart(2, "0"))
              .join(" "),
          "",
        ],
        ["rx", "c0 01 31 32 72 d0", "test cmd: 0x3132"],
      ],
    );
    assert.match(rows[1].date, /^\d\d:\d\d:\d\d:\d\d\d$/);
    await saveShot(driver, "shell-log");
  });

  test("the log keeps the newest 50 rows and shows the last", async () => {
    const { driver } = app;
    await clearLog(driver);
    const bytes = [];
    for (let i = 0; i < 55; i++) bytes.push(...frame(0x01, [i]));
    await sim.write(bytes);
    // The view adds its lines a few at a time, the later ones in tasks of their own.
    const details = async () => (await logRows(driver)).map((r) => r.detail);
    const newest = Array.from({ length: 50 }, (_, i) => `test cmd: 0x${(i + 5).toString(16).padStart(2, "0")}`);
    await settles(details, newest, "the newest 50 rows");
    const atEnd = await driver.executeScript(`
      const area = document.querySelector(".app-log-table .el-scrollbar__wrap");
      return area.scrollHeight > area.clientHeight && Math.abs(area.scrollTop + area.clientHeight - area.scrollHeight) < 2;`);
    assert.equal(atEnd, true);
    await clearLog(driver);
    await settles(() => logRows(driver), []);
  });

  test("choosing another port closes the open one and turns the switch off", async (t) => {
    const { driver } = app;
    const other = (await portOptions(driver)).find((n) => n !== device);
    if (!other) return t.skip("only one serial device is listed here");
    await choosePort(driver, other);
    await settles(() => switchIsOn(driver), false, "the switch turned off");
    const closed = await invokeFromPage(driver, "uart_close", { path: device });
    assert.deepEqual(closed.value, { code: -1, message: `串口 ${device} 未打开!` });
    await choosePort(driver, device);
    await flipSwitch(driver);
    await driver.wait(() => switchIsOn(driver), 3000);
    await sim.write(frame(0x01, [0x44]));
    await waitForLogRow(driver, (r) => r.detail === "test cmd: 0x44");
  });

  test("the page-call recorder of openPort keeps recording after the first open", async () => {
    const { driver } = app;
    // Garbage enough for the webview to collect what no script holds.
    for (let i = 0; i < 5; i++) {
      await driver.executeScript("let n = 0; for (let i = 0; i < 3000000; i++) n += [i, { s: 'x' + i }].length; return n;");
    }
    const before = (await serialCalls(driver)).length;
    assert.ok((await serialCalls(driver)).includes("uart_open"), "the first open is recorded");
    await flipSwitch(driver);
    await driver.wait(async () => !(await switchIsOn(driver)), 3000);
    await openPort(driver, device);
    const calls = (await serialCalls(driver)).slice(before);
    assert.ok(calls.includes("uart_close") && calls.includes("uart_open"), JSON.stringify(calls));
  });
});

describe("Escape in the New and edit drawers with the focus on a select", () => {
  const name = "lamp@9600@linkkit@json";
  let app;
  before(async () => {
    const home = makeConfigHome();
    writeProjects(home, name, { "test@115200": describedProject("test@115200"), [name]: describedProject(name) });
    app = await launchApp({ configHome: home });
    await waitForPage(app.driver);
    await waitForLayout(app.driver);
  });
  after(async () => app?.quit());

  // The cloud and format selects are locked in the edit drawer.
  for (const [drawer, field] of [
    ["new", "baudrate"],
    ["new", "cloud"],
    ["new", "format"],
    ["edit", "baudrate"],
  ]) {
    test(`${drawer} drawer, ${field}: the first Escape closes the open list, the second the drawer`, async () => {
      const { driver } = app;
      if (drawer === "new") await chooseProjectMenu(driver, "新建");
      else await openEditForm(driver);
      await focusSelect(driver, field);
      assert.equal(await selectListShown(driver, field), true, "the click opens the list");
      await pressEscape(driver);
      assert.equal(await selectListShown(driver, field), false);
      assert.equal(await newDrawerShown(driver), true);
      await saveShot(driver, `shell-${drawer}-drawer-${field}-focused`);
      await pressEscape(driver);
      await waitForHidden(driver, NEW);
      assert.equal(await projectName(driver), name);
    });
  }
});
