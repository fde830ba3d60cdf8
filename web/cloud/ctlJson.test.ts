import { beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { currentProject, things, user_input_scripts } from "../state/projectState";
import { BAD_ELEMENT, EMPTY_ARRAY, NOT_AN_ARRAY } from "./imports";
import { hostAnswers, hostCalls, resetCloudState, rows, sent, storeCalls, text, toasts } from "../testing/cloudSupport";
import CtlJson from "./CtlJson.vue";

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);
vi.mock("../state/toast", async () => (await import("../testing/cloudSupport")).toastDouble);

let w: VueWrapper;
const mountView = async () => {
  w = mount(CtlJson, { attachTo: document.body });
  await flushPromises();
};
const footer = () => w.findAll(".button-drawer-footer button").map((b) => b.text());
const button = (label: string) => w.findAll("button").find((b) => b.text() === label)!;

const MODEL = JSON.stringify({
  schema: "x",
  properties: [
    { name: "温度", identifier: "temp", dataType: { type: "float", specs: {} }, accessMode: "r" },
    { name: "开关", identifier: "power", dataType: { type: "bool" } },
    { name: "模式", identifier: "mode", dataType: "int" },
  ],
});

async function importFile(content: string | (() => never), path: string | null = "/home/u/Downloads/model.json") {
  hostAnswers["plugin:dialog|open"] = () => path;
  hostAnswers["custom_read_file"] = typeof content === "string" ? () => content : content;
  await button("完整物模型").trigger("click");
  await flushPromises();
}

beforeEach(() => {
  resetCloudState("linkkit", "json");
  things.value = rows({ name: "old", identifier: "keep", dataType: "int", dataValue: 3 });
  user_input_scripts.value = "script";
});
describe("the JSON table", () => {
  it("differs from the raw one in its name and report headers and its first button", async () => {
    await mountView();
    expect(w.findAll(".el-table__header-wrapper th").map((th) => th.text())).toEqual(["", "名称", "标识符", "数据类型", "值", "Opt"]);
    expect(
      w
        .findAll("colgroup")[0]
        .findAll("col")
        .map((c) => c.attributes("width")),
    ).toContain("100");
    expect(footer()).toEqual(["完整物模型", "删除", "添加", "配置", "保存", "上报"]);
  });

  it("has no import in andlink projects and reports the checked rows in the andlink form", async () => {
    currentProject.value = { ...currentProject.value, cloud: "andlink" };
    things.value = rows(
      { identifier: "a", dataType: "text", dataValue: "x" },
      { identifier: "b", dataValue: "2" },
      { identifier: "c", dataValue: 3 },
    );
    await mountView();
    expect(footer()).toEqual(["删除", "添加", "配置", "保存", "上报"]);
    const boxes = w.findAll(".el-table__body-wrapper tbody tr td .el-checkbox input");
    await boxes[0].setValue(true);
    await boxes[1].setValue(true);
    await button("上报").trigger("click");
    const report = '{"params":[{"paramCode":"a","paramValue":"x"},{"paramCode":"b","paramValue":2}]}';
    expect(sent).toEqual([{ typeBytes: [0x27], payload: Array.from(report, (c) => c.charCodeAt(0)), detail: "report: " + report }]);
    await w.findAll(".app-thing-report")[2].trigger("click");
    expect(sent[1].detail).toBe('report: {"params":[{"paramCode":"c","paramValue":3}]}');
  });

  it("reports one row with 01 before the data point's JSON", async () => {
    things.value = rows({ identifier: "temp", dataType: "float", dataValue: "21.7" });
    await mountView();
    await w.find(".app-thing-report").trigger("click");
    expect(sent[0].payload[0]).toBe(1);
    expect(text(sent[0].payload.slice(1))).toBe('{"temp":21}');
    expect(sent[0].detail).toBe('report: {"temp":21}');
  });
});

describe("the thing-model import", () => {
  it("replaces and stores the rows, the type from dataType.type, and leaves the script alone", async () => {
    await mountView();
    await importFile(MODEL);
    expect(hostCalls.find((c) => c.cmd === "custom_read_file")?.args).toEqual({ path: "/home/u/Downloads/model.json" });
    expect(things.value).toEqual([
      { _checked: false, name: "温度", identifier: "temp", dataType: "float", dataValue: 0 },
      { _checked: false, name: "开关", identifier: "power", dataType: "bool", dataValue: 0 },
      { _checked: false, name: "模式", identifier: "mode", dataValue: 0 },
    ]);
    expect(storeCalls()).toEqual([
      ["set", "things"],
      ["save", null],
    ]);
    expect(toasts).toEqual([{ kind: "success", text: "物模型导入成功" }]);
    expect(user_input_scripts.value).toBe("script");
  });

  it.each<[string, string, RegExp | string]>([
    ["text that is no JSON", "{oops", /./],
    ["properties keyed by name", '{"properties":{"temp":{}}}', NOT_AN_ARRAY],
    ["no properties", '{"x":[]}', NOT_AN_ARRAY],
    ["a document that is a list", "[1]", NOT_AN_ARRAY],
    ["empty properties", '{"properties":[]}', EMPTY_ARRAY],
    ["a property without identifier", '{"properties":[{"name":"a","dataType":{}}]}', BAD_ELEMENT],
    ["an identifier that is no text", '{"properties":[{"name":"a","identifier":{},"dataType":{}}]}', BAD_ELEMENT],
    [
      "a null dataType",
      '{"properties":[{"name":"a","identifier":"a","dataType":{"type":"int"}},{"name":"b","identifier":"b","dataType":null}]}',
      /null/,
    ],
  ])("refuses %s with a toast, things and the store unchanged", async (_, content, message) => {
    await mountView();
    await importFile(content);
    expect(toasts).toHaveLength(1);
    expect(toasts[0]).toMatchObject({ kind: "error" });
    expect(toasts[0].text).toMatch(message);
    expect(things.value.map((row) => row.identifier)).toEqual(["keep"]);
    expect(storeCalls()).toEqual([]);
  });

  it("ends silently when the dialog is cancelled or the file cannot be read", async () => {
    await mountView();
    await importFile(MODEL, null);
    expect(hostCalls.some((c) => c.cmd === "custom_read_file")).toBe(false);
    await importFile(() => {
      throw "cannot read";
    });
    expect(toasts).toEqual([]);
    expect(things.value.map((row) => row.identifier)).toEqual(["keep"]);
    expect(storeCalls()).toEqual([]);
  });

  it("still replaces and stores the rows when the view is gone before the file is read", async () => {
    await mountView();
    let release!: () => void;
    hostAnswers["plugin:dialog|open"] = () => "/m.json";
    hostAnswers["custom_read_file"] = () => new Promise<string>((resolve) => (release = () => resolve(MODEL)));
    await button("完整物模型").trigger("click");
    await flushPromises();
    w.unmount();
    release();
    await flushPromises();
    expect(things.value.map((row) => row.identifier)).toEqual(["temp", "power", "mode"]);
    expect(storeCalls()).toEqual([
      ["set", "things"],
      ["save", null],
    ]);
  });
});
