// The hex sender through the real window, with the simulated module on the far end of the line.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { setTimeout as sleep } from "node:timers/promises";
import { makeConfigHome, settles, writeProjects, describedProject } from "./harness.mjs";
import { lineDevice, lineSkip } from "./sim_module.mjs";
import { startOnLine, chooseMenu, currentPath, openPort, logRows, clearLog, waitForToast, toasts } from "./pages/console.mjs";
import { waitForCustom, typeHex, chooseMode, send, customState } from "./pages/custom.mjs";
import { saveShot } from "./pages/shots.mjs";

const device = lineDevice;
const skip = lineSkip;
const name = "lamp@115200@linkkit@json";
const hex = (bytes) => bytes.map((b) => b.toString(16).padStart(2, "0") + " ").join("");
const payloadExample = "payload = type + payload\r\n01 31 32";

describe("custom hex sender", { skip }, () => {
  let sim;
  let app;
  before(async () => {
    // The default project routes every menu item to the generic view, so open a linkkit one.
    const home = makeConfigHome();
    writeProjects(home, name, { [name]: describedProject(name) });
    ({ sim, app } = await startOnLine(home));
  });
  after(async () => {
    await app?.quit();
    sim?.stop();
  });

  async function sent(bytes) {
    assert.deepEqual(await sim.waitForBytes(bytes.length), bytes);
    await sleep(100);
    assert.deepEqual(sim.bytes(), bytes, "more than the frame went out");
    sim.clear();
  }

  test("opens empty in payload mode under 自定义指令", async () => {
    const { driver } = app;
    await chooseMenu(driver, "自定义指令");
    await waitForCustom(driver);
    assert.equal(await currentPath(driver), "/custom");
    assert.deepEqual(await customState(driver), { text: "", placeholder: payloadExample, mode: "payload" });
    await saveShot(driver, "custom-view");
  });

  test("with the port closed nothing goes out", async () => {
    const { driver } = app;
    await typeHex(driver, "01 31 32");
    await send(driver);
    await waitForToast(driver, "串口没有打开");
    assert.deepEqual(await logRows(driver), []);
  });

  test("payload mode: 01 31 32 reaches the module as C0 01 31 32 72 D0", async () => {
    const { driver } = app;
    await openPort(driver, device);
    await send(driver);
    const frame = [0xc0, 0x01, 0x31, 0x32, 0x72, 0xd0];
    await sent(frame);
    await settles(() => logRows(driver).then((rows) => rows.map((r) => [r.io, r.raw, r.detail])), [["tx", hex(frame), ""]]);
    assert.equal((await customState(driver)).text, "01 31 32", "the text stays after sending");
    await saveShot(driver, "custom-sent");
  });

  test("imc mode frames typed start and end bytes as data; the text survives the switch", async () => {
    const { driver } = app;
    await clearLog(driver);
    await typeHex(driver, "c0 01 31\n32 72 d0");
    await chooseMode(driver, "imc");
    assert.deepEqual(await customState(driver), {
      text: "c0 01 31\n32 72 d0",
      placeholder: "imc = type + payload + crc\r\n01 31 32 72",
      mode: "imc",
    });
    await send(driver);
    await sent([0xc0, 0xdb, 0xdc, 0x01, 0x31, 0x32, 0x72, 0xdb, 0xde, 0xd0]);
    await chooseMode(driver, "raw");
    await send(driver);
    await sent([0xc0, 0x01, 0x31, 0x32, 0x72, 0xd0]);
  });

  test("text that reads as no bytes, and a lone type byte, are refused", async () => {
    const { driver } = app;
    await clearLog(driver);
    for (const text of ["zz", "013", "   "]) {
      await typeHex(driver, text);
      await send(driver);
      await waitForToast(driver, "数据格式错误");
    }
    await chooseMode(driver, "payload");
    await typeHex(driver, "01");
    await send(driver);
    await waitForToast(driver, "串口没有打开");
    await sleep(200);
    assert.deepEqual(sim.bytes(), []);
    assert.deepEqual(await logRows(driver), []);
  });

  test("leaving the view and coming back starts afresh", async () => {
    const { driver } = app;
    // The toasts above stand over the menu until they go.
    await driver.wait(async () => (await toasts(driver)).length === 0, 5000);
    await chooseMode(driver, "raw");
    await chooseMenu(driver, "基本指令");
    await driver.wait(async () => (await currentPath(driver)) === "/linkkit_index", 3000);
    await chooseMenu(driver, "自定义指令");
    await waitForCustom(driver);
    assert.deepEqual(await customState(driver), { text: "", placeholder: payloadExample, mode: "payload" });
  });
});
