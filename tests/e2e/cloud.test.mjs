// The cloud views through the real window against the simulated module on a pty: the
// credential editor, the raw table with its script import, the data-point set and its
// automatic answer, reports, the control settings, and the thing-model import.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";
import { launchApp, waitForPage, makeConfigHome, configDir, waitFor } from "./harness.mjs";
import { ascii, lineSkip } from "./sim_module.mjs";
import { waitForLayout, startOnLine, chooseMenu, currentPath, logRows, waitForLogRow, waitForToast } from "./pages/console.mjs";
import {
  writeProjects,
  describedProject,
  clickFooter,
  keyFields,
  keyButtons,
  typeKeyField,
  tableRows,
  tableHeaders,
  footerButtons,
  toggleRow,
  typeValue,
  reportRow,
  importScript,
  scriptPlaceholder,
  controlRows,
  chooseControl,
  controlButton,
  waitForDialog,
  chooseFileInDialog,
  lineOf,
  headerBoxState,
  clickHeaderBox,
  scrollTableTo,
  editCell,
} from "./pages/cloud.mjs";
import { saveShot } from "./pages/shots.mjs";

const skip = lineSkip;
const hex = (bytes) => bytes.map((b) => b.toString(16).padStart(2, "0")).join(" ");
const ms = (date) => {
  const [h, m, s, milli] = date.split(":").map(Number);
  return ((h * 60 + m) * 60 + s) * 1000 + milli;
};

function storedProject(home, name) {
  return JSON.parse(readFileSync(join(configDir(home), "user", `${name}.json`), "utf8"));
}

// Starts the app on a stored project with the module on the line and the port open.
async function startOn(name, doc = describedProject(name)) {
  const home = makeConfigHome();
  writeProjects(home, name, { [name]: doc });
  return { home, ...(await startOnLine(home, { open: true })) };
}

describe("a linkkit raw project", { skip }, () => {
  const name = "lamp@115200@linkkit@raw";
  let ctx;
  before(async () => (ctx = await startOn(name)));
  after(async () => {
    await ctx?.app.quit();
    ctx?.sim.stop();
  });

  test("the start view's editor sets the filled fields and fills itself from a query answer", async () => {
    const { driver, sim } = ctx;
    assert.equal(await currentPath(driver), "/linkkit_index");
    assert.deepEqual(
      (await keyFields(driver)).map(([label]) => label),
      ["Product Key", "Product Secret", "Device Name", "Device Secret", "Product Id", "TimeZone"],
    );
    assert.deepEqual(await keyButtons(driver), ["保存", "查询填充", "查询", "设置"]);

    await typeKeyField(driver, "dn", 'dev"1');
    await typeKeyField(driver, "pk", "a1B2");
    sim.clear();
    await clickFooter(driver, "设置");
    const setText = '{"pk":"a1B2","dn":"dev\\"1"}';
    await waitForLogRow(driver, (r) => r.io === "tx" && r.detail === "linkkit key set: " + setText);
    await sim.waitForBytes(4 + setText.length + 1);
    assert.deepEqual(
      sim.frames().map((f) => [f.type, f.payload]),
      [[0x04, [0x01, ...ascii(setText)]]],
    );

    sim.clear();
    await clickFooter(driver, "查询填充");
    await waitForLogRow(driver, (r) => r.io === "tx" && r.detail === "查询三元组");
    await sim.waitForBytes(5);
    assert.deepEqual(
      sim.frames().map((f) => [f.type, f.payload]),
      [[0x05, [0x01]]],
    );
    await sim.writeFrame(0x05, [0x01, ...ascii('{"ps":"S3","time_zone":"+8"}')]);
    await waitFor(async () => (await keyFields(driver))[1][2] === "S3", "the filled field");
    assert.deepEqual(
      (await keyFields(driver)).map(([, , value]) => value),
      ["a1B2", "S3", 'dev"1', "", "", "+8"],
    );
    await saveShot(driver, "cloud-linkkit-index");
  });

  test("the placeholder example imports as two rows and is stored with them", async () => {
    const { driver, home } = ctx;
    await chooseMenu(driver, "控制指令");
    await waitFor(async () => (await currentPath(driver)) === "/linkkit_raw", "the raw view");
    assert.deepEqual(await tableHeaders(driver), ["", "Tag", "标识符", "数据类型", "值", ""]);
    assert.deepEqual(await footerButtons(driver), ["脚本", "删除", "添加", "配置", "保存", "上报"]);

    await clickFooter(driver, "脚本");
    await waitForDialog(driver, "app-script-dialog", true);
    const example = await scriptPlaceholder(driver);
    assert.equal(example.split("\r\n").length, 4);
    await saveShot(driver, "cloud-script-dialog");
    await importScript(driver, example.split("\r\n"));
    await waitForToast(driver, "脚本导入成功");
    await waitForDialog(driver, "app-script-dialog", false);
    assert.deepEqual(
      (await tableRows(driver)).map((r) => [r.tag, r.identifier, r.dataType, r.value]),
      [
        ["1", "LightSwitch", "uint8_t", "0"],
        ["4", "LightMode", "uint8_t", "0"],
      ],
    );
    const stored = await waitFor(() => {
      const doc = storedProject(home, name);
      return doc.things && doc.user_input_scripts ? doc : null;
    }, "the stored import");
    assert.equal(stored.user_input_scripts, example.split("\r\n").join("\n"));
    assert.deepEqual(
      stored.things.map((t) => [t.name, t.identifier, t.dataType, t.dataValue]),
      [
        [1, "LightSwitch", "uint8_t", 0],
        [4, "LightMode", "uint8_t", 0],
      ],
    );
  });

  test("a data-point set fills the table and is answered 100 ms later", async () => {
    const { driver, sim } = ctx;
    await importScript(driver, [
      '[{"tag": 1, "identifier": "power", "dataType": "bool"},',
      ' {"tag": 2, "identifier": "level", "dataType": "int16_t"}]',
    ]);
    await waitForToast(driver, "脚本导入成功");
    await waitForDialog(driver, "app-script-dialog", false);
    sim.clear();
    const set = [0x01, 0x01, 0x01, 0x02, 0x02, 0x2c, 0x01];
    const written = await sim.writeFrame(0x26, set);
    const rx = await waitForLogRow(driver, (r) => r.io === "rx" && r.detail === 'set: {"1":1,"2":300}');
    assert.deepEqual(
      (await tableRows(driver)).map((r) => r.value),
      ["1", "300"],
    );

    const tx = await waitForLogRow(driver, (r) => r.io === "tx" && r.detail === 'report: {"1":1,"2":300}');
    assert.equal(tx.raw.trim(), rx.raw.trim());
    assert.ok(ms(tx.date) - ms(rx.date) >= 99, `${rx.date} → ${tx.date}`);
    await sim.waitForBytes(rx.raw.trim().split(" ").length);
    assert.deepEqual(
      sim.frames().map((f) => [f.type, f.payload]),
      [[0x26, set]],
    );
    assert.ok(sim.received[0].t - written.t >= 100, `answered after ${sim.received[0].t - written.t} ms`);
    await saveShot(driver, "cloud-raw-table");
  });

  test("a checked row is reported as its record, and a row's own button reports that row", async () => {
    const { driver, sim } = ctx;
    await typeValue(driver, 1, "-2");
    await toggleRow(driver, 1);
    sim.clear();
    await clickFooter(driver, "上报");
    await waitForLogRow(driver, (r) => r.io === "tx" && r.detail === 'report: {"2":"-2"}');
    await sim.waitForBytes(8);
    assert.deepEqual(
      sim.frames().map((f) => [f.type, hex(f.payload)]),
      [[0x26, "02 02 fe ff"]],
    );

    sim.clear();
    await reportRow(driver, 0);
    await waitForLogRow(driver, (r) => r.io === "tx" && r.detail === 'report: {"1":1}');
    await sim.waitForBytes(7);
    assert.deepEqual(
      sim.frames().map((f) => [f.type, hex(f.payload)]),
      [[0x26, "01 01 01"]],
    );
  });

  test("with automatic reply set to N in the control settings the set goes unanswered", async () => {
    const { driver, sim, home } = ctx;
    await clickFooter(driver, "配置");
    await waitForDialog(driver, "app-control-settings", true);
    assert.deepEqual(await controlRows(driver), [
      ["控制指令是否自动回复", ["Y", "N"], "Y"],
      ["控制指令是否自动填充", ["Y", "N"], "Y"],
      ["控制指令是小端或大端", ["小端", "大端"], "小端"],
    ]);
    await chooseControl(driver, "控制指令是否自动回复", "N");
    await waitFor(async () => (await controlRows(driver))[0][2] === "N", "the N choice");
    // Only the row chosen changed.
    assert.deepEqual(
      (await controlRows(driver)).map(([, , chosen]) => chosen),
      ["N", "Y", "小端"],
    );
    await saveShot(driver, "cloud-control-settings");
    await controlButton(driver, "保存");
    await waitForDialog(driver, "app-control-settings", false);
    await waitFor(() => storedProject(home, name).ctl_auto_reply === "N", "the stored switch");
    assert.equal(storedProject(home, name).ctl_auto_fill, "Y");

    const before = (await logRows(driver)).length;
    sim.clear();
    await sim.writeFrame(0x26, [0x01, 0x01, 0x00]);
    await waitForLogRow(driver, (r) => r.io === "rx" && r.detail === 'set: {"1":0}');
    await sleep(400);
    assert.deepEqual(
      (await logRows(driver)).slice(before).map((r) => r.io),
      ["rx"],
    );
    assert.equal(sim.receivedBytes, 0);
    assert.equal((await tableRows(driver))[0].value, "0");
  });

  test("with automatic fill set to N a set is answered and leaves the table as it was", async () => {
    const { driver, sim, home } = ctx;
    await clickFooter(driver, "配置");
    await waitForDialog(driver, "app-control-settings", true);
    await chooseControl(driver, "控制指令是否自动回复", "Y");
    await chooseControl(driver, "控制指令是否自动填充", "N");
    await waitFor(async () => (await controlRows(driver))[1][2] === "N", "the N choice");
    assert.deepEqual(
      (await controlRows(driver)).map(([, , chosen]) => chosen),
      ["Y", "N", "小端"],
    );
    await controlButton(driver, "保存");
    await waitForDialog(driver, "app-control-settings", false);
    await waitFor(() => storedProject(home, name).ctl_auto_fill === "N", "the stored switch");
    assert.equal(storedProject(home, name).ctl_auto_reply, "Y");

    sim.clear();
    const set = [0x01, 0x01, 0x01];
    await sim.writeFrame(0x26, set);
    await waitForLogRow(driver, (r) => r.io === "rx" && r.detail === 'set: {"1":1}');
    const tx = await waitForLogRow(driver, (r) => r.io === "tx" && r.detail.startsWith("report: "));
    await sim.waitForBytes(tx.raw.trim().split(" ").length);
    assert.deepEqual(
      sim.frames().map((f) => f.type),
      [0x26],
      "the set is answered",
    );
    assert.equal((await tableRows(driver))[0].value, "0", "the received value is not filled in");
  });
});

describe("a raw table of 2000 rows", { skip }, () => {
  const name = "big@115200@linkkit@raw";
  const things = Array.from({ length: 2000 }, (_, i) => ({
    _checked: false,
    name: (i % 250) + 1,
    identifier: `m${i}`,
    dataType: "uint8_t",
    dataValue: 0,
  }));
  let ctx;
  before(async () => {
    ctx = await startOn(name, { ...describedProject(name), things });
    await chooseMenu(ctx.driver, "控制指令");
    await waitFor(async () => (await currentPath(ctx.driver)) === "/linkkit_raw", "the raw view");
    await waitFor(async () => (await lineOf(ctx.driver, "m0")) === 0, "the table's rows");
    // Past the selection restore of the opened view.
    await sleep(700);
  });
  after(async () => {
    await ctx?.app.quit();
    ctx?.sim.stop();
  });

  async function toggleRowOf(row) {
    const { driver } = ctx;
    await scrollTableTo(driver, row - 3);
    await toggleRow(driver, await lineOf(driver, `m${row}`));
  }

  test("the header's box follows the rows out of sight and selects or clears them all", async () => {
    const { driver, sim } = ctx;
    await clickHeaderBox(driver);
    await waitFor(async () => (await headerBoxState(driver)) === "checked", "all selected");
    await toggleRowOf(1503);
    await scrollTableTo(driver, 0);
    assert.equal(await headerBoxState(driver), "indeterminate");
    await clickHeaderBox(driver);
    await waitFor(async () => (await headerBoxState(driver)) === "checked", "all selected again");
    await scrollTableTo(driver, 1500);
    assert.equal((await tableRows(driver))[await lineOf(driver, "m1503")].selected, true);
    await clickHeaderBox(driver);
    await waitFor(async () => (await headerBoxState(driver)) === "clear", "none selected");

    for (const row of [1200, 1700, 1999]) await toggleRowOf(row);
    await scrollTableTo(driver, 0);
    assert.equal(await headerBoxState(driver), "indeterminate");
    assert.deepEqual(
      (await tableRows(driver)).filter((r) => r.selected),
      [],
    );
    await saveShot(driver, "cloud-table-partly-checked");

    // Tags 201, 201 and 250: one record each, the repeated tag once in the detail.
    sim.clear();
    await clickFooter(driver, "上报");
    await waitForLogRow(driver, (r) => r.io === "tx" && r.detail === 'report: {"201":0,"250":0}');
    await sim.waitForBytes(4 + 9 + 1);
    assert.deepEqual(
      sim.frames().map((f) => [f.type, hex(f.payload)]),
      [[0x26, "c9 01 00 c9 01 00 fa 01 00"]],
    );
  });

  test("an edited row scrolled away and back shows what was typed, and 保存 stores it unedited", async () => {
    const { driver, home } = ctx;
    await scrollTableTo(driver, 1697);
    await editCell(driver, await lineOf(driver, "m1700"), 1, "t1700");
    await scrollTableTo(driver, 0);
    await scrollTableTo(driver, 1697);
    const row = (await tableRows(driver))[await lineOf(driver, "m1700")];
    assert.deepEqual([row.tag, row.editing], ["t1700", false]);
    await clickFooter(driver, "保存");
    const stored = await waitFor(
      () => storedProject(home, name).things?.[1700]?.name === "t1700" && storedProject(home, name).things,
      "the stored rows",
    );
    assert.deepEqual(stored[1700], {
      _checked: true,
      name: "t1700",
      identifier: "m1700",
      dataType: "uint8_t",
      dataValue: 0,
      isEdit: false,
    });
    assert.equal(stored.filter((t) => t.isEdit).length, 0);
  });
});

describe("a linkkit JSON project", { skip }, () => {
  const name = "lamp@115200@linkkit@json";
  let ctx;
  let modelFile;
  before(async () => {
    modelFile = join(mkdtempSync(join(tmpdir(), "qel-model-")), "model.json");
    writeFileSync(
      modelFile,
      JSON.stringify({
        schema: "https://example.invalid/schema.json",
        properties: [
          { identifier: "temp", name: "温度", accessMode: "r", dataType: { type: "float", specs: { min: "-40" } } },
          { identifier: "power", name: "开关", dataType: { type: "bool", specs: {} } },
          { identifier: "label", name: "名字", dataType: { type: "text" } },
        ],
      }),
    );
    ctx = await startOn(name);
  });
  after(async () => {
    await ctx?.app.quit();
    ctx?.sim.stop();
  });

  test("a thing model chosen in the open dialog replaces the table and is reported", async () => {
    const { driver, sim, home } = ctx;
    await chooseMenu(driver, "控制指令");
    await waitFor(async () => (await currentPath(driver)) === "/linkkit_json", "the JSON view");
    assert.deepEqual(await tableHeaders(driver), ["", "名称", "标识符", "数据类型", "值", "Opt"]);
    assert.deepEqual(await footerButtons(driver), ["完整物模型", "删除", "添加", "配置", "保存", "上报"]);

    await clickFooter(driver, "完整物模型");
    await chooseFileInDialog(modelFile);
    await waitForToast(driver, "物模型导入成功", 5000);
    assert.deepEqual(
      (await tableRows(driver)).map((r) => [r.tag, r.identifier, r.dataType, r.value]),
      [
        ["温度", "temp", "float", "0"],
        ["开关", "power", "bool", "0"],
        ["名字", "label", "text", "0"],
      ],
    );
    const stored = await waitFor(() => storedProject(home, name).things, "the stored thing model");
    assert.deepEqual(
      stored.map((t) => t.identifier),
      ["temp", "power", "label"],
    );

    await typeValue(driver, 0, "21.7");
    await typeValue(driver, 2, "hi");
    await toggleRow(driver, 0);
    await toggleRow(driver, 2);
    sim.clear();
    await clickFooter(driver, "上报");
    const report = '{"temp":21,"label":"hi"}';
    await waitForLogRow(driver, (r) => r.io === "tx" && r.detail === "report: " + report);
    await sim.waitForBytes(5 + report.length);
    assert.deepEqual(
      sim.frames().map((f) => [f.type, f.payload]),
      [[0x27, [0x01, ...ascii(report)]]],
    );
    await saveShot(driver, "cloud-json-table");

    await clickFooter(driver, "配置");
    await waitForDialog(driver, "app-control-settings", true);
    assert.deepEqual(
      (await controlRows(driver)).map(([label]) => label),
      ["控制指令是否自动回复", "控制指令是否自动填充"],
    );
    await controlButton(driver, "恢复");
  });
});

describe("the start views of the other clouds", () => {
  for (const [cloud, rows] of [
    ["andlink", 12],
    ["zub", 4],
    ["joylink", 6],
    ["aws", 3],
  ]) {
    test(`${cloud}: its editor under 配网 and 配置`, async () => {
      const name = `dev@115200@${cloud}@json`;
      const home = makeConfigHome();
      writeProjects(home, name, { [name]: describedProject(name) });
      const app = await launchApp({ configHome: home });
      try {
        const { driver } = app;
        await waitForPage(driver);
        await waitForLayout(driver);
        await waitFor(async () => (await currentPath(driver)) === `/${cloud}_index`, "the start view");
        await waitFor(async () => (await keyFields(driver)).length === rows, "the editor");
        const dividers = await driver.executeScript(
          `return [...document.querySelectorAll(".app-cloud-index .el-divider")].map((d) => d.textContent.trim())`,
        );
        assert.deepEqual(dividers, ["配网", "配置"]);
        assert.deepEqual(await keyButtons(driver), cloud === "aws" ? ["查询", "设置"] : ["保存", "查询填充", "查询", "设置"]);
        await saveShot(driver, `cloud-${cloud}-index`);
        // A long editor scrolls inside the view pane; its buttons are reached there.
        const footer = await driver.findElement(By.css(".app-key-editor .button-drawer-footer"));
        await driver.executeScript("arguments[0].scrollIntoView({ block: 'end' })", footer);
        assert.equal(await footer.isDisplayed(), true);
        if (rows > 6) await saveShot(driver, `cloud-${cloud}-index-end`);
      } finally {
        await app.quit();
      }
    });
  }
});
