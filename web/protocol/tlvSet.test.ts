import { beforeEach, describe, expect, it, vi } from "vitest";
import { ctl_auto_fill, ctl_auto_reply, ctl_endian_mode, things } from "../state/projectState";
import { handleImc } from "./dispatcher";
import { h, openProject, resetPageState, type Sent } from "../testing/pageState";

let sent: Sent[];
const values = () => things.value.map((t) => t.dataValue);

beforeEach(() => {
  vi.useFakeTimers();
  sent = resetPageState();
  openProject("linkkit", "raw", [
    { name: 1, dataType: "bool" },
    { name: "2", dataType: "int16_t" },
  ]);
});
describe("raw_data sets", () => {
  it("fills the rows, explains the set and echoes the payload 100 ms later", () => {
    expect(handleImc(0x26, h("01 01 01 02 02 2c 01"))).toBe('set: {"1":1,"2":300}');
    expect(values()).toEqual([1, 300]);
    vi.advanceTimersByTime(99);
    expect(sent).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(sent).toEqual([{ typeBytes: [0x26], payload: h("01 01 01 02 02 2c 01"), detail: 'report: {"1":1,"2":300}' }]);
  });

  it.each([
    ["big-endian values", "bigEndian", "01 01 01 02 02 01 2c"],
    ["records in the other order", "littleEndian", "02 02 2c 01 01 01 01"],
    ["a value longer than its type", "littleEndian", "01 02 01 09 02 02 2c 01"],
    ["an unknown endian text reads little-endian", "big", "01 01 01 02 02 2c 01"],
  ])("%s give the same result", (_, order, payload) => {
    ctl_endian_mode.value = order;
    expect(handleImc(0x26, h(payload))).toBe('set: {"1":1,"2":300}');
    expect(values()).toEqual([1, 300]);
  });

  it("leaves the rows alone without auto-fill, and answers all the same", () => {
    ctl_auto_fill.value = "N";
    expect(handleImc(0x26, h("01 01 01 02 02 2c 01"))).toBe('set: {"1":1,"2":300}');
    expect(values()).toEqual([0, 0]);
    vi.runAllTimers();
    expect(sent).toHaveLength(1);
  });

  it("sends nothing without auto-reply", () => {
    ctl_auto_reply.value = "N";
    handleImc(0x26, h("01 01 01 02 02 2c 01"));
    vi.runAllTimers();
    expect(sent).toEqual([]);
  });

  it.each([
    ["a tag without a row", "05 01 01", "set: {}", false],
    ["two bytes", "01 01", "", false],
    ["a trailing tag without length", "01 01 01 05", 'set: {"1":1}', true],
    ["an empty bool value, trailing byte ignored", "01 00 05", 'set: {"1":0}', true],
    ["a length past the end takes what remains", "01 05 ff", 'set: {"1":-1}', true],
    ["a last record of two bytes", "02 02 2c 01 01 00", 'set: {"1":0,"2":300}', true],
  ])("%s: %s gives %j", (_, payload, detail, answered) => {
    expect(handleImc(0x26, h(payload))).toBe(detail);
    vi.runAllTimers();
    expect(sent).toEqual(answered ? [{ typeBytes: [0x26], payload: h(payload), detail: "report: " + detail.slice(5) }] : []);
  });

  it("uses the first row whose name matches and skips the record if its type is unlisted", () => {
    openProject("zub", "raw", [
      { name: "3", dataType: "double", dataValue: "keep" },
      { name: 3, dataType: "uint8_t", dataValue: "keep" },
      { name: "0x04", dataType: "uint8_t" },
    ]);
    expect(handleImc(0x26, h("03 01 07 04 01 08"))).toBe('set: {"4":8}');
    expect(values()).toEqual(["keep", "keep", 8]);
  });

  it("keeps the last value of a repeated tag", () => {
    expect(handleImc(0x26, h("01 01 01 01 01 00"))).toBe('set: {"1":0}');
  });

  it("writes floats widened, texts as JSON strings", () => {
    openProject("joylink", "raw", [
      { name: 7, dataType: "float" },
      { name: 8, dataType: "text" },
    ]);
    expect(handleImc(0x26, h("08 03 61 22 e9 07 04 cd cc 8c 3f"))).toBe('set: {"7":1.100000023841858,"8":"a\\"\u00e9"}');
    expect(values()).toEqual([1.100000023841858, 'a"\u00e9']);
  });

  it("fails on a value shorter than its type, keeping what was filled before", () => {
    expect(() => handleImc(0x26, h("01 01 01 02 01 2c"))).toThrow(RangeError);
    expect(values()).toEqual([1, 0]);
    vi.runAllTimers();
    expect(sent).toEqual([]);
  });

  it("is not decoded in a project of another cloud", () => {
    openProject("aws", "tlv", [{ name: 1, dataType: "bool" }]);
    expect(handleImc(0x26, h("01 01 01"))).toBe("set: {}");
    expect(values()).toEqual([0]);
  });
});

describe("aws_data sets", () => {
  it("serve aws projects only", () => {
    expect(handleImc(0x25, h("01 01 01 02 02 2c 01"))).toBe("set: {}");
    expect(values()).toEqual([0, 0]);
    openProject("aws", "tlv", [{ name: 1, dataType: "bool" }]);
    expect(handleImc(0x25, h("01 01 01"))).toBe('set: {"1":1}');
    vi.runAllTimers();
    expect(sent).toEqual([{ typeBytes: [0x25], payload: h("01 01 01"), detail: 'report: {"1":1}' }]);
  });
});

describe("automatic answers", () => {
  it("are fixed when the set is handled, and leave in order, each 100 ms after its set", () => {
    const payload = h("01 01 01");
    handleImc(0x26, payload);
    payload[2] = 0x09;
    ctl_auto_reply.value = "N";
    things.value = [];
    vi.advanceTimersByTime(50);
    ctl_auto_reply.value = "Y";
    openProject("linkkit", "raw", [{ name: 1, dataType: "bool" }]);
    handleImc(0x26, h("01 01 00"));
    vi.advanceTimersByTime(50);
    expect(sent.map((s) => s.payload)).toEqual([h("01 01 01")]);
    vi.advanceTimersByTime(50);
    expect(sent.map((s) => s.detail)).toEqual(['report: {"1":1}', 'report: {"1":0}']);
  });
});
