import { beforeEach, describe, expect, it, vi } from "vitest";
import { ctl_auto_fill, ctl_auto_reply, things } from "../state/projectState";
import { handleImc } from "./dispatcher";
import { ascii, openProject, resetPageState, type Sent } from "../testing/pageState";

let sent: Sent[];
const values = () => things.value.map((t) => t.dataValue);
const set01 = (text: string) => handleImc(0x27, [0x01, ...ascii(text)]);
const setBare = (text: string) => handleImc(0x27, ascii(text));

beforeEach(() => {
  vi.useFakeTimers();
  sent = resetPageState();
});
describe("json_data sets with the leading 01", () => {
  it("fill every row of the identifier and echo the payload 100 ms later", () => {
    openProject("zub", "json", [{ identifier: "temp" }, { identifier: "hum" }, { identifier: "temp" }]);
    expect(set01('{"temp":25}')).toBe(' set: {"temp":25}');
    expect(values()).toEqual([25, 0, 25]);
    vi.advanceTimersByTime(99);
    expect(sent).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(sent).toEqual([{ typeBytes: [0x27], payload: [0x01, ...ascii('{"temp":25}')], detail: 'report: {"temp":25}' }]);
  });

  it("take JSON values as they are, with no conversion by type", () => {
    openProject("linkkit", "json", [{ identifier: "a", dataType: "int" }, { identifier: "b", dataType: "text" }, { identifier: "c" }]);
    set01('{ "a" : "x", "b": [1, {"k": true}], "c": null }');
    expect(values()).toEqual(["x", [1, { k: true }], null]);
  });

  it.each([
    ["an array", "[7, 8]", [7, 8]],
    ["a text", '"pq"', ["p", "q"]],
    ["a number", "5", [0, 0]],
    ["the JSON null", "null", [0, 0]],
  ])("%s fills by position", (_, text, expected) => {
    openProject("linkkit", "json", [{ identifier: "0" }, { identifier: "1" }]);
    expect(set01(text)).toBe(" set: " + text);
    expect(values()).toEqual(expected);
  });

  it.each([
    ["andlink", "Y"],
    ["joylink", "Y"],
    ["zub", "N"],
  ])("in a %s project with auto-fill %s fill nothing but still answer", (cloud, fill) => {
    openProject(cloud, "json", [{ identifier: "temp" }]);
    ctl_auto_fill.value = fill;
    expect(set01('{"temp":25}')).toBe(' set: {"temp":25}');
    expect(values()).toEqual([0]);
    vi.runAllTimers();
    expect(sent).toHaveLength(1);
  });

  it("send nothing without auto-reply", () => {
    openProject("zub", "json", [{ identifier: "temp" }]);
    ctl_auto_reply.value = "N";
    set01('{"temp":25}');
    vi.runAllTimers();
    expect(sent).toEqual([]);
    expect(values()).toEqual([25]);
  });

  it.each(['{"temp":25', "", "{'a':1}"])("fail on broken JSON %j: no fill, no answer", (text) => {
    openProject("zub", "json", [{ identifier: "temp" }]);
    expect(() => set01(text)).toThrow(SyntaxError);
    vi.runAllTimers();
    expect(values()).toEqual([0]);
    expect(sent).toEqual([]);
  });
});

describe("andlink sets without the leading 01", () => {
  beforeEach(() => {
    openProject("andlink", "json", [{ identifier: "temp" }]);
  });

  it("answer with the member data written compactly, and fill nothing", () => {
    expect(setBare('{"data":{"temp":25}}')).toBe(' set: {"data":{"temp":25}}');
    expect(values()).toEqual([0]);
    vi.runAllTimers();
    expect(sent).toEqual([{ typeBytes: [0x27], payload: ascii('{"temp":25}'), detail: 'report: {"temp":25}' }]);
  });

  it("keep the members in the order received", () => {
    setBare('{ "data" : { "b" : 1.0, "2" : "x\\u0041", "a" : [ 1e1 ] } }');
    vi.runAllTimers();
    expect(sent[0].detail).toBe('report: {"b":1,"2":"xA","a":[10]}');
  });

  it("send a character above U+00FF as UTF-8 bytes", () => {
    setBare('{"data":"\\u4e2d"}');
    vi.runAllTimers();
    expect(sent[0].payload).toEqual([0x22, 0xe4, 0xb8, 0xad, 0x22]);
    expect(sent[0].detail).toBe('report: "中"');
  });

  it.each(['{"temp":25}', "[1]", '"data"'])("send nothing for %s, which has no member data", (text) => {
    expect(setBare(text)).toBe(" set: " + text);
    vi.runAllTimers();
    expect(sent).toEqual([]);
  });

  it.each(["null", "{", ""])("fail on %j", (text) => {
    expect(() => setBare(text)).toThrow();
    vi.runAllTimers();
    expect(sent).toEqual([]);
  });

  it("send nothing without auto-reply", () => {
    ctl_auto_reply.value = "N";
    setBare('{"data":{}}');
    vi.runAllTimers();
    expect(sent).toEqual([]);
  });
});

it("a linkkit project ignores a JSON set without the leading 01", () => {
  openProject("linkkit", "json", [{ identifier: "temp" }]);
  expect(setBare('{"temp":25}')).toBe("");
  vi.runAllTimers();
  expect(sent).toEqual([]);
  expect(values()).toEqual([0]);
});
