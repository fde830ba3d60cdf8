// Common commands, provisioning and the MCU firmware delivery through the real window,
// against the simulated module; a real Ymodem sender (lrzsz's sb) takes over the module's
// end of the line for the transfers.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { randomBytes } from "node:crypto";
import { setTimeout as sleep } from "node:timers/promises";
import { launchApp, waitForPage, makeConfigHome, configDir, settles, writeProjects } from "./harness.mjs";
import { ascii, lineSkip } from "./sim_module.mjs";
import { waitForLayout, startOnLine, chooseMenu, currentPath, logRows, waitForLogRow, clearLog } from "./pages/console.mjs";
import {
  clickButton,
  buttonLabels,
  typeTimeout,
  MCU_OTA,
  settingLabels,
  dividerTexts,
  chooseRadio,
  checkedRadios,
  typeMcuVersion,
  mcuVersionShown,
  watchLog,
} from "./pages/firmware.mjs";
import { saveShot } from "./pages/shots.mjs";

const hasSb = (() => {
  try {
    execFileSync("sb", ["--version"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
})();
const skip = lineSkip;
const hex = (bytes) => bytes.map((b) => b.toString(16).padStart(2, "0")).join(" ");

// The project alone in the profile, with its description and the given settings.
const writeStore = (home, name, description, settings = {}) => writeProjects(home, name, { [name]: { description, ...settings } });

// The app's bytes from `from` on, as hex, once `n` have come.
async function sentAfter(sim, from, n, ms = 5000) {
  const bytes = await sim.waitForBytes(from + n, ms);
  return hex(bytes.slice(from));
}

// The time the app's byte number `index` (counted over everything it sent) arrived.
function arrivalOf(sim, index) {
  let offset = 0;
  for (const chunk of sim.received) {
    if (index < offset + chunk.bytes.length) return chunk.t;
    offset += chunk.bytes.length;
  }
  return undefined;
}

describe("the generic view and the firmware delivery of a harmony project", { skip }, () => {
  const name = "fw@115200@harmony@json";
  let sim;
  let app;
  let files;
  before(async () => {
    const home = makeConfigHome();
    writeStore(home, name, { name, baudrate: "115200", cloud: "harmony", date_format: "json" });
    files = mkdtempSync(join(tmpdir(), "qel-fw-"));
    writeFileSync(join(files, "fw.bin"), randomBytes(70000));
    writeFileSync(join(files, "small.bin"), randomBytes(1000));
    ({ sim, app } = await startOnLine(home, { open: true }));
  });
  after(async () => {
    await app?.quit();
    sim?.stop();
  });

  test("the generic view's buttons send their frames and log them", async () => {
    const { driver } = app;
    await chooseMenu(driver, "基本指令");
    await settles(() => currentPath(driver), "/test");
    assert.deepEqual(await buttonLabels(driver, ".app-comm-cmd"), [
      "重启",
      "恢复出厂设置1",
      "恢复出厂设置2",
      "查询Wi-Fi状态",
      "查询Cloud状态",
      "查询固件版本",
      "查询UTC时间 Str",
      "查询UTC时间 Hex",
    ]);
    assert.deepEqual(await buttonLabels(driver, ".app-provision-row"), ["一键配网", "热点配网", "蓝牙配网", "停止配网", "解绑"]);

    sim.clear();
    await clickButton(driver, "重启");
    assert.equal(await sentAfter(sim, 0, 5), "c0 02 00 00 d0");
    await typeTimeout(driver, "60");
    await clickButton(driver, "一键配网");
    assert.equal(await sentAfter(sim, 5, 8), "c0 13 00 01 3c 00 6e d0");
    await clickButton(driver, "停止配网");
    assert.equal(await sentAfter(sim, 13, 8), "c0 13 00 ff 00 00 2b d0");
    // The bytes are out before the log's view has drawn their row.
    await settles(
      async () => (await logRows(driver)).slice(-3).map((r) => [r.io, r.raw.trim(), r.detail]),
      [
        ["tx", "c0 02 00 00 d0", "重启模组"],
        ["tx", "c0 13 00 01 3c 00 6e d0", "一键配网,超时时间:60"],
        ["tx", "c0 13 00 ff 00 00 2b d0", "停止配网"],
      ],
    );
    await saveShot(driver, "generic-view");
  });

  test("the firmware view shows its settings and its steps", async () => {
    const { driver } = app;
    await chooseMenu(driver, "MCU OTA ");
    await settles(() => currentPath(driver), "/mcu_ota");
    await settles(() => dividerTexts(driver), ["设置", "指令"]);
    assert.deepEqual(await settingLabels(driver), ["mcu 版本号", "Ymodem 传输字节大小", "MCU OTA 是否自动完成"]);
    assert.deepEqual(await buttonLabels(driver, MCU_OTA), [
      "恢复",
      "保存",
      "设置 mcu 版本",
      "查询是否有 mcu 的备份固件",
      "请求固件升级",
      "开始Ymodem协议传输固件",
      "退出Ymodem模式",
    ]);
    assert.deepEqual(await checkedRadios(driver), { "buffer-size": "1024", "ota-auto": "N" });
    await chooseRadio(driver, "ota-auto", "Y");
    assert.deepEqual(await checkedRadios(driver), { "buffer-size": "1024", "ota-auto": "Y" });
  });

  test("with mcu_ota_auto Y a download notice is followed 500 ms later by the transfer request", async () => {
    const { driver } = app;
    await clearLog(driver);
    sim.clear();
    const notice = await sim.writeFrame(0x37, ascii("ok"));
    assert.equal(await sentAfter(sim, 0, 5), "c0 34 01 07 d0");
    const delay = arrivalOf(sim, 0) - notice.t;
    assert.ok(delay >= 490 && delay < 2000, `request came ${delay} ms after the notice`);
    const row = await waitForLogRow(driver, (r) => r.io === "tx");
    assert.equal(row.detail, "请求固件升级, Ymodem 模式: 1024 字节");
  });

  // The module confirms; the app switches to Ymodem mode and asks for the file 500 ms later.
  // That 'C' reaches the simulated module before sb runs, so the user asks again by hand.
  async function transfer(file, sbArgs) {
    const { driver } = app;
    await clearLog(driver);
    sim.clear();
    await sim.writeFrame(0x34, [0x00]);
    await waitForLogRow(driver, (r) => r.detail === "wifi模组 进入 Ymodem 模式成功");
    assert.equal(await sentAfter(sim, 0, 1), "43");
    const watch = watchLog(driver);
    const sender = sim.handLineTo("sb", [...sbArgs, file], { cwd: files });
    await sleep(500);
    await clickButton(driver, "开始Ymodem协议传输固件");
    const result = await sender;
    const rows = await watch.stop();
    assert.equal(result.code, 0, `sb failed: ${result.signal ?? ""} ${result.stderr}`);
    return rows;
  }

  async function backInFramedMode() {
    const { driver } = app;
    const from = sim.receivedBytes;
    assert.equal(await sentAfter(sim, from, 5, 4000), "c0 02 00 00 d0");
    const reboot = await waitForLogRow(driver, (r) => r.raw.trim() === "c0 02 00 00 d0");
    assert.equal(reboot.detail, "mcu 升级成功， 重启 wifi 模组");
    await sim.writeFrame(0x07, ascii("1.2.3"));
    await waitForLogRow(driver, (r) => r.io === "rx" && r.detail === "fw version: 1.2.3");
  }

  test("a real Ymodem sender delivers 70000 bytes in 1024-byte blocks", { skip: !hasSb && "no sb here" }, async (t) => {
    const started = Date.now();
    const rows = await transfer("fw.bin", ["--ymodem", "-k"]);
    const details = rows.map((r) => r.detail);
    const header = rows.find((r) => r.detail.startsWith("Ymodem (SOH) 起始包"));
    assert.ok(header, JSON.stringify(details));
    assert.match(header.detail, /^Ymodem \(SOH\) 起始包\. 文件名: fw\.bin 文件长度: 70000( |$)/);
    assert.equal(header.raw.trim().split(" ").length, 133);
    assert.equal(header.io, "");
    const stx = details.filter((d) => /^Ymodem \(STX\) 第 [0-9a-f]{2} 包$/.test(d));
    assert.ok(stx.length >= 60, `${stx.length} 1024-byte blocks`);
    assert.deepEqual(stx.slice(0, 3), ["Ymodem (STX) 第 01 包", "Ymodem (STX) 第 02 包", "Ymodem (STX) 第 03 包"]);
    assert.deepEqual(
      details.filter((d) => ["EOT", "NAK", "Ymodem (SOH) 结束包"].includes(d)),
      ["EOT", "NAK", "EOT", "Ymodem (SOH) 结束包"],
    );
    t.diagnostic(`70000 bytes in 1024-byte blocks took ${Date.now() - started} ms`);
    await backInFramedMode();
    await saveShot(app.driver, "ymodem-log");
  });

  test("and a small file in 128-byte blocks", { skip: !hasSb && "no sb here" }, async () => {
    const { driver } = app;
    await chooseRadio(driver, "buffer-size", "128");
    sim.clear();
    await sim.writeFrame(0x37, []);
    assert.equal(await sentAfter(sim, 0, 5), "c0 34 00 00 d0");
    const rows = await transfer("small.bin", ["--ymodem"]);
    const details = rows.map((r) => r.detail);
    assert.ok(
      details.some((d) => /^Ymodem \(SOH\) 起始包\. 文件名: small\.bin 文件长度: 1000( |$)/.test(d)),
      JSON.stringify(details),
    );
    assert.deepEqual(
      details.filter((d) => /^Ymodem \((SOH|STX)\) 第/.test(d)),
      Array.from({ length: 8 }, (_, i) => `Ymodem (SOH) 第 0${i + 1} 包`),
    );
    await backInFramedMode();
    await saveShot(driver, "mcu-ota-view");
  });
});

describe("the firmware settings of a zub project", { skip }, () => {
  const name = "plug@115200@zub@json";
  let app;
  let projectFile;
  before(async () => {
    const home = makeConfigHome();
    writeStore(home, name, { name, baudrate: "115200", cloud: "zub", date_format: "json" }, { mcu_version: "0.9" });
    projectFile = join(configDir(home), "user", `${name}.json`);
    app = await launchApp({ configHome: home });
    await waitForPage(app.driver);
    await waitForLayout(app.driver);
  });
  after(async () => app?.quit());

  const stored = () => {
    const doc = JSON.parse(readFileSync(projectFile, "utf8"));
    return [doc.mcu_version, doc.firmware_trans_type, doc.ymodem_buffer_size, doc.mcu_ota_auto];
  };

  test("shows the transfer type, stores the settings only on 保存, and 恢复 keeps the version", async () => {
    const { driver } = app;
    await chooseMenu(driver, "MCU OTA ");
    await settles(() => currentPath(driver), "/mcu_ota");
    await settles(() => settingLabels(driver), ["mcu 版本号", "固件传输类型", "Ymodem 传输字节大小", "MCU OTA 是否自动完成"]);
    assert.equal(await mcuVersionShown(driver), "0.9");
    await typeMcuVersion(driver, "2.1.0");
    await chooseRadio(driver, "trans-type", "HTTP");
    await chooseRadio(driver, "buffer-size", "128");
    await chooseRadio(driver, "ota-auto", "Y");
    await saveShot(driver, "mcu-ota-zub");
    assert.deepEqual(stored(), ["0.9", undefined, undefined, undefined]);
    await clickButton(driver, "保存");
    await settles(stored, ["2.1.0", "HTTP", "128", "Y"], "the stored settings");
    await clickButton(driver, "恢复");
    assert.deepEqual(await checkedRadios(driver), { "trans-type": "Ymodem", "buffer-size": "1024", "ota-auto": "N" });
    assert.equal(await mcuVersionShown(driver), "2.1.0");
    await chooseMenu(driver, "基本指令");
    await sleep(300);
    assert.deepEqual(stored(), ["2.1.0", "HTTP", "128", "Y"]);
  });
});
