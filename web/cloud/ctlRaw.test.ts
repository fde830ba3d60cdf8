import { beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { things, user_input_scripts } from "../state/projectState";
import { controlSettingsVisible } from "../state/pageFlags";
import { BAD_ELEMENT, EMPTY_ARRAY, NOT_AN_ARRAY } from "./imports";
import { resetCloudState, rows, sent, storeCalls, toasts } from "../testing/cloudSupport";
import CtlRaw from "./CtlRaw.vue";

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);
vi.mock("../state/toast", async () => (await import("../testing/cloudSupport")).toastDouble);

const EXAMPLE = [
  "[",
  '    {"tag": 1, "identifier": "LightSwitch","dataType": "uint8_t"},',
  '    {"tag": 4, "identifier": "LightMode", "dataType": "uint8_t"}',
  "]",
].join("\r\n");

let w: VueWrapper;
const mountView = async () => {
  w = mount(CtlRaw, { attachTo: document.body });
  await flushPromises();
  return w;
};
const button = (label: string) => {
  const found = w.findAll("button").find((b) => b.text() === label);
  if (!found) throw new Error(`no button ${label}`);
  return found;
};
const bodyRows = () => w.findAll(".el-table__body-wrapper tbody tr");
const cellTexts = () =>
  bodyRows().map((tr) =>
    tr
      .findAll("td")
      .slice(1, 4)
      .map((td) => td.text()),
  );
const selectBox = (i: number) => bodyRows()[i].find("td .el-checkbox input");
const checked = () => things.value.map((row) => row._checked);

beforeEach(() => resetCloudState("linkkit", "raw"));
describe("the table", () => {
  it("shows its columns and footer as given", async () => {
    things.value = rows({ name: 1, identifier: "a", dataType: "bool", dataValue: 0 });
    await mountView();
    const headers = w.findAll(".el-table__header-wrapper th").map((th) => th.text());
    expect(headers).toEqual(["", "Tag", "标识符", "数据类型", "值", ""]);
    expect(
      w
        .findAll("colgroup")[0]
        .findAll("col")
        .map((c) => c.attributes("width")),
    ).toEqual(expect.arrayContaining(["40", "50", "130", "70"]));
    expect(w.findAll(".button-drawer-footer button").map((b) => b.text())).toEqual(["脚本", "删除", "添加", "配置", "保存", "上报"]);
    expect(cellTexts()).toEqual([["1", "a", "bool"]]);
  });

  it("checks and unchecks rows sharing an identifier together, and deletes them together", async () => {
    things.value = rows({ name: 1, identifier: "a" }, { name: 2, identifier: "b" }, { name: 3, identifier: "a" });
    await mountView();
    await selectBox(2).setValue(true);
    expect(checked()).toEqual([true, false, true]);
    expect(w.findAll("tbody .el-checkbox.is-checked")).toHaveLength(1);
    await selectBox(1).setValue(true);
    expect(checked()).toEqual([true, true, true]);
    await selectBox(2).setValue(false);
    expect(checked()).toEqual([false, true, false]);
    await selectBox(0).setValue(true);
    await button("删除").trigger("click");
    await flushPromises();
    expect(things.value.map((row) => row.name)).toEqual([]);
  });

  it("selects the stored checked rows again half a second after it opens, keeping them checked", async () => {
    vi.useFakeTimers();
    things.value = rows(
      { name: 1, identifier: "a", _checked: true },
      { name: 2, identifier: "b" },
      { name: 3, identifier: "c", _checked: true },
    );
    await mountView();
    await vi.advanceTimersByTimeAsync(499);
    expect(w.findAll("tbody .el-checkbox.is-checked")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(w.findAll("tbody .el-checkbox.is-checked")).toHaveLength(2);
    expect(checked()).toEqual([true, false, true]);
  });

  it("edits tag, identifier and type after a double click until an input loses the focus", async () => {
    things.value = rows({ name: 1, identifier: "a", dataType: "bool" });
    await mountView();
    await bodyRows()[0].findAll("td")[2].trigger("dblclick");
    expect(things.value[0].isEdit).toBe(true);
    const inputs = bodyRows()[0].findAll("td input:not([type=checkbox])");
    expect(inputs).toHaveLength(4);
    expect(document.activeElement).toBe(inputs[1].element);
    await inputs[0].setValue("9");
    await inputs[1].setValue("b");
    await inputs[1].trigger("blur");
    expect(things.value[0]).toMatchObject({ name: "9", identifier: "b", dataType: "bool", isEdit: false });
    expect(cellTexts()).toEqual([["9", "b", "bool"]]);
  });

  it("binds the value cell to the row and reports one row from its button", async () => {
    things.value = rows({ name: 2, dataType: "int16_t", dataValue: 0 });
    await mountView();
    await w.find(".app-thing-value input").setValue("300");
    expect(things.value[0].dataValue).toBe("300");
    await w.find(".app-thing-report").trigger("click");
    expect(sent).toEqual([{ typeBytes: [0x26], payload: [2, 2, 0x2c, 0x01], detail: 'report: {"2":"300"}' }]);
  });

  it("adds a default row unstored, stores the whole array with 保存, and opens the settings with 配置", async () => {
    await mountView();
    await button("添加").trigger("click");
    expect(things.value).toEqual([{ _checked: false, name: "name", identifier: "identifier", dataType: "bool", dataValue: 0 }]);
    expect(storeCalls()).toEqual([]);
    await button("保存").trigger("click");
    await flushPromises();
    expect(storeCalls()).toEqual([
      ["set", "things"],
      ["save", null],
    ]);
    await button("配置").trigger("click");
    expect(controlSettingsVisible.value).toBe(true);
  });
});

describe("the script dialog", () => {
  const openDialog = async () => {
    await button("脚本").trigger("click");
    await flushPromises();
    return w.find(".app-script-text textarea");
  };

  it("imports the example: two rows, the script and the rows stored, a toast, the dialog closed", async () => {
    things.value = rows({ name: 9 });
    await mountView();
    const area = await openDialog();
    expect(area.attributes("placeholder")).toBe(EXAMPLE);
    expect(area.attributes("rows")).toBe("15");
    await area.setValue(EXAMPLE);
    await button("Confirm").trigger("click");
    await flushPromises();
    expect(things.value).toEqual([
      { _checked: false, name: 1, identifier: "LightSwitch", dataType: "uint8_t", dataValue: 0 },
      { _checked: false, name: 4, identifier: "LightMode", dataType: "uint8_t", dataValue: 0 },
    ]);
    expect(user_input_scripts.value).toBe(EXAMPLE);
    // Both writes are started without waiting, so their requests may interleave.
    expect(storeCalls().filter(([op]) => op === "set")).toEqual([
      ["set", "user_input_scripts"],
      ["set", "things"],
    ]);
    expect(storeCalls().filter(([op]) => op === "save")).toHaveLength(2);
    expect(toasts).toEqual([{ kind: "success", text: "脚本导入成功" }]);
    expect(w.find(".app-script-dialog").isVisible()).toBe(false);
    expect(cellTexts()).toEqual([
      ["1", "LightSwitch", "uint8_t"],
      ["4", "LightMode", "uint8_t"],
    ]);
  });

  it.each([
    ["an empty text", "", /JSON/],
    ["broken JSON", "[{", /JSON|Unexpected|Expected/],
    ["an object", '{"tag":1}', NOT_AN_ARRAY],
    ["an empty list", "[]", EMPTY_ARRAY],
    ["an element without dataType", '[{"tag": 1, "identifier": "a"}]', BAD_ELEMENT],
    ["an element that is no object", '[{"tag":1,"identifier":"a","dataType":"bool"}, 3]', BAD_ELEMENT],
    ["an identifier that is no text", '[{"tag":1,"identifier":null,"dataType":"bool"}]', BAD_ELEMENT],
  ])("refuses %s, leaving the dialog open and things and the store unchanged", async (_, script, message) => {
    things.value = rows({ name: 9, identifier: "keep" });
    user_input_scripts.value = "old";
    await mountView();
    const area = await openDialog();
    expect((area.element as HTMLTextAreaElement).value).toBe("old");
    await area.setValue(script);
    await button("Confirm").trigger("click");
    await flushPromises();
    expect(toasts).toHaveLength(1);
    expect(toasts[0].kind).toBe("error");
    expect(toasts[0].text).toMatch(message);
    expect(things.value.map((row) => row.identifier)).toEqual(["keep"]);
    expect(user_input_scripts.value).toBe("old");
    expect(storeCalls()).toEqual([]);
    expect(w.find(".app-script-dialog").isVisible()).toBe(true);
    expect((area.element as HTMLTextAreaElement).value).toBe(script);
  });

  it("takes a numeric identifier as its text; Cancel drops what was typed", async () => {
    await mountView();
    let area = await openDialog();
    await area.setValue('[{"tag":"7","identifier":5,"dataType":"x","more":1}]');
    await button("Confirm").trigger("click");
    expect(things.value).toEqual([{ _checked: false, name: "7", identifier: "5", dataType: "x", dataValue: 0 }]);
    area = await openDialog();
    await area.setValue("typed");
    await button("Cancel").trigger("click");
    area = await openDialog();
    expect((area.element as HTMLTextAreaElement).value).toBe('[{"tag":"7","identifier":5,"dataType":"x","more":1}]');
  });
});
