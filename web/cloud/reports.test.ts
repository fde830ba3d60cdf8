import { beforeEach, describe, expect, it, vi } from "vitest";
import { ctl_endian_mode, currentProject, things, type Thing } from "../state/projectState";
import { reportJsonChecked, reportJsonRow, reportRawChecked, reportRawRow, NO_IDENTIFIER } from "./reports";
import { ascii, resetCloudState, rows, sent, text, toasts } from "../testing/cloudSupport";

vi.mock("../state/toast", async () => (await import("../testing/cloudSupport")).toastDouble);

const h = (hex: string) =>
  hex
    .split(" ")
    .filter(Boolean)
    .map((x) => parseInt(x, 16));

beforeEach(() => resetCloudState("linkkit", "raw"));

describe("raw reports", () => {
  it("sends checked records in table order while the detail puts numeric tags first, the last value of a repeated tag winning", () => {
    things.value = rows(
      { _checked: true, name: 4, dataType: "uint8_t", dataValue: 7, identifier: "b" },
      { _checked: false, name: 2, dataType: "bool", dataValue: 1, identifier: "c" },
      { _checked: true, name: "1", dataType: "int16_t", dataValue: "300", identifier: "a" },
      { _checked: true, name: "x", dataType: "text", dataValue: "hi", identifier: "d" },
      { _checked: true, name: 4, dataType: "uint8_t", dataValue: 9, identifier: "b" },
    );
    reportRawChecked();
    expect(sent).toEqual([
      {
        typeBytes: [0x26],
        payload: h("04 01 07 01 02 2c 01 00 02 68 69 04 01 09"),
        detail: 'report: {"1":"300","4":9,"x":"hi"}',
      },
    ]);
  });

  it("reports one row whatever its check, its value unconverted, in the project's byte order", () => {
    ctl_endian_mode.value = "bigEndian";
    things.value = rows({ name: 3, dataType: "int16_t", dataValue: "300" });
    reportRawRow(things.value[0]);
    expect(sent).toEqual([{ typeBytes: [0x26], payload: h("03 02 01 2c"), detail: 'report: {"3":"300"}' }]);
  });

  it("a row added by hand and never edited carries the tag name, which packs as 00", () => {
    things.value = rows({ name: "name", dataType: "bool", dataValue: 0, _checked: true });
    reportRawChecked();
    expect(sent[0]).toMatchObject({ payload: h("00 01 00"), detail: 'report: {"name":0}' });
  });

  it("sends nothing when no row is checked", () => {
    things.value = rows({ name: 1 }, { name: 2 });
    reportRawChecked();
    reportJsonChecked();
    expect(sent).toEqual([]);
    expect(toasts).toEqual([]);
  });
});

const reportedText = () => {
  const { payload } = sent[0];
  return currentProject.value.cloud === "andlink" ? text(payload) : text(payload.slice(1));
};

describe("JSON reports", () => {
  const project = (cloud: string) => (currentProject.value = { ...currentProject.value, cloud, date_format: "json" });

  it.each<[string, Partial<Thing>[], string]>([
    [
      "linkkit",
      [
        { identifier: "a", dataType: "text", dataValue: "hello" },
        { identifier: "b", dataType: "int", dataValue: "12.7" },
      ],
      '{"a":"hello","b":12}',
    ],
    [
      "zub",
      [
        { identifier: "t", dataType: "x", dataValue: "q" },
        { identifier: "10", dataType: "int", dataValue: 1 },
        { identifier: "t", dataType: "int", dataValue: "2" },
        { identifier: "2", dataType: "int", dataValue: 3 },
        { identifier: "02", dataType: "int", dataValue: 4 },
      ],
      '{"2":3,"10":1,"t":2,"02":4}',
    ],
    [
      "andlink",
      [
        { identifier: "a", dataType: "text", dataValue: 0 },
        { identifier: "b", dataType: "float", dataValue: 1.5 },
        { identifier: "a", dataType: "int", dataValue: "abc" },
      ],
      '{"params":[{"paramCode":"a","paramValue":"0"},{"paramCode":"b","paramValue":1.5},{"paramCode":"a","paramValue":abc}]}',
    ],
    [
      "andlink",
      [{ identifier: 'q"', dataType: "text", dataValue: 'say "hi"\\' }],
      '{"params":[{"paramCode":"q\\"","paramValue":"say \\"hi\\"\\\\"}]}',
    ],
  ])("%s: checked rows give %s", (cloud, list, expected) => {
    project(cloud);
    things.value = [...rows(...list.map((row) => ({ ...row, _checked: true }))), ...rows({ identifier: "unchecked", dataValue: 5 })];
    reportJsonChecked();
    expect(sent).toHaveLength(1);
    expect(sent[0].detail).toBe("report: " + expected);
    expect(reportedText()).toBe(expected);
    expect(sent[0].payload[0]).toBe(cloud === "andlink" ? 0x7b : 0x01);
    expect(sent[0].typeBytes).toEqual([0x27]);
  });

  it.each([
    ["linkkit", "float", 1.5, '{"temp":1}'],
    ["andlink", "float", 1.5, '{"params":[{"paramCode":"temp","paramValue":1.5}]}'],
    ["andlink", "text", 0, '{"params":[{"paramCode":"temp","paramValue":"0"}]}'],
  ])("%s: one row of type %s holding %j reports %s", (cloud, dataType, dataValue, expected) => {
    project(cloud);
    things.value = rows({ identifier: "temp", dataType, dataValue });
    reportJsonRow(things.value[0]);
    expect(sent[0].detail).toBe("report: " + expected);
    expect(sent[0].payload).toEqual(cloud === "andlink" ? ascii(expected) : [0x01, ...ascii(expected)]);
  });

  it("names a member by the text of a numeric identifier and skips a row without one, saying so", () => {
    project("linkkit");
    things.value = rows(
      { identifier: 5 as unknown as string, dataType: "int", dataValue: 1, _checked: true },
      { identifier: undefined, dataType: "int", dataValue: 2, _checked: true },
    );
    reportJsonChecked();
    expect(sent.map((s) => s.detail)).toEqual(['report: {"5":1}']);
    expect(toasts).toEqual([{ kind: "error", text: NO_IDENTIFIER }]);

    reportJsonRow(things.value[1]);
    expect(sent).toHaveLength(1);
    expect(toasts).toHaveLength(2);
  });
});
