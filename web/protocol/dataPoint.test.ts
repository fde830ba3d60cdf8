import { afterEach, describe, expect, it } from "vitest";
import fc from "fast-check";
import { ctl_endian_mode } from "../state/projectState";
import { dataPointJson, packDataPoint, unpackValue } from "./dataPoint";

const h = (hex: string): number[] =>
  hex
    .split(" ")
    .filter(Boolean)
    .map((x) => parseInt(x, 16));

afterEach(() => {
  ctl_endian_mode.value = "littleEndian";
});

describe("packDataPoint", () => {
  it.each([
    ["bigEndian", 3, "int16_t", 300, "03 02 01 2c"],
    ["littleEndian", 3, "int16_t", 300, "03 02 2c 01"],
    ["BigEndian", 3, "int16_t", 300, "03 02 2c 01"],
    ["bigEndian", 4, "float", 1.5, "04 04 3f c0 00 00"],
    ["littleEndian", 5, "text", "ab", "05 02 61 62"],
    ["littleEndian", 7, "double", 1, "07"],
    ["littleEndian", "9", "bool", "1", "09 01 01"],
    ["littleEndian", "x", "uint8_t", 7, "00 01 07"],
    ["littleEndian", 1, "char", -1, "01 01 ff"],
    ["littleEndian", 1, "uint32_t", "0x10", "01 04 10 00 00 00"],
  ])("in %s order, tag %j type %s value %j gives %s", (order, tag, dataType, value, hex) => {
    ctl_endian_mode.value = order;
    expect(packDataPoint(tag, dataType, value)).toEqual(h(hex));
  });

  it.each([
    ["a new row's number 0", 0, "06 01 30"],
    ["a boolean", true, "06 04 74 72 75 65"],
    ["an object from a JSON set", { a: 1 }, "06 07 7b 22 61 22 3a 31 7d"],
    ["null", null, "06 00"],
    ["a character above U+00FF", "中", "06 03 e4 b8 ad"],
  ])("a text data point holding %s carries its text form", (_, value, hex) => {
    expect(packDataPoint(6, "text", value)).toEqual(h(hex));
  });

  it("cuts an over-long text to 255 bytes without splitting a character", () => {
    const latin = packDataPoint(1, "text", "x".repeat(300));
    expect(latin.slice(0, 2)).toEqual([1, 255]);
    expect(latin).toHaveLength(257);
    const wide = packDataPoint(1, "text", "中".repeat(100));
    expect(wide[1]).toBe(255);
    expect(wide).toHaveLength(2 + 255);
    const mixed = packDataPoint(1, "text", "x" + "中".repeat(100));
    expect(mixed[1]).toBe(253);
    expect(mixed).toHaveLength(2 + 253);
  });
});

describe("unpackValue", () => {
  it.each([
    ["littleEndian", "int8_t", "ff", -1],
    ["littleEndian", "bool", "", 0],
    ["littleEndian", "text", "68 69", "hi"],
    ["littleEndian", "text", "", ""],
    ["littleEndian", "long", "01", undefined],
    ["littleEndian", "short", "2c 01 ff", 300],
    ["bigEndian", "uint16_t", "01 2c", 300],
    ["bigEndian", "int", "ff ff ff fe", -2],
    ["littleEndian", "float", "cd cc 8c 3f", 1.100000023841858],
  ])("in %s order, %s of %s gives %j", (order, dataType, hex, value) => {
    ctl_endian_mode.value = order;
    expect(unpackValue(dataType, h(hex))).toBe(value);
  });

  it.each(["int16_t", "short", "uint16_t", "int32_t", "int", "uint32_t", "float"])("%s fails on a value one byte short", (dataType) => {
    const width = dataType.includes("16") || dataType === "short" ? 2 : 4;
    expect(() => unpackValue(dataType, new Array(width - 1).fill(0))).toThrow(RangeError);
  });

  it("reads back what packDataPoint wrote, for every type and byte order", () => {
    const cases = fc.oneof(
      ...["bool", "enum", "char", "int8_t"].map((t) => fc.tuple(fc.constant(t), fc.integer({ min: -128, max: 127 }))),
      fc.tuple(fc.constant("uint8_t"), fc.integer({ min: 0, max: 255 })),
      ...["int16_t", "short"].map((t) => fc.tuple(fc.constant(t), fc.integer({ min: -32768, max: 32767 }))),
      fc.tuple(fc.constant("uint16_t"), fc.integer({ min: 0, max: 65535 })),
      ...["int32_t", "int"].map((t) => fc.tuple(fc.constant(t), fc.integer({ min: -(2 ** 31), max: 2 ** 31 - 1 }))),
      fc.tuple(fc.constant("uint32_t"), fc.integer({ min: 0, max: 2 ** 32 - 1 })),
      fc.tuple(fc.constant("float"), fc.float()),
      fc.tuple(
        fc.constant("text"),
        fc.string({ unit: fc.integer({ min: 0, max: 255 }).map((c) => String.fromCharCode(c)), maxLength: 255 }),
      ),
    );
    fc.assert(
      fc.property(
        cases,
        fc.constantFrom("littleEndian", "bigEndian"),
        fc.integer({ min: 0, max: 255 }),
        ([dataType, value], order, tag) => {
          ctl_endian_mode.value = order;
          const record = packDataPoint(tag, dataType, value);
          expect(record[0]).toBe(tag);
          expect(record[1]).toBe(record.length - 2);
          expect(unpackValue(dataType, record.slice(2))).toBe(value);
        },
      ),
    );
  });
});

describe("dataPointJson", () => {
  it.each([
    ["temp", "float", "21.7", '{"temp":21}'],
    ["n", "text", "abc", '{"n":"abc"}'],
    ["n", "int", "abc", '{"n":null}'],
    ["n", "text", 5, '{"n":5}'],
    ["n", "int", " 0x1f", '{"n":31}'],
    ["n", "int", "-12px", '{"n":-12}'],
    ["n", "int", -3.9, '{"n":-3}'],
    ["n", "int", "", '{"n":null}'],
    ["n", "bool", true, '{"n":null}'],
    ["n", "nonsense", "7", '{"n":7}'],
    ['a"b', "text", 'q"\\', '{"a\\"b":"q\\"\\\\"}'],
    ["__proto__", "int", 1, '{"__proto__":1}'],
    [5, "int", 1, '{"5":1}'],
    [1.5, "text", "x", '{"1.5":"x"}'],
  ])("%s of type %s and value %j gives %s", (identifier, dataType, value, json) => {
    expect(dataPointJson(identifier, dataType, value)).toBe(json);
  });
});

describe("dataPointJson gives valid JSON", () => {
  it("for any identifier text or number, type and value, with one member named by the identifier's text", () => {
    const json = fc.oneof(fc.jsonValue(), fc.double(), fc.constant(undefined));
    fc.assert(
      fc.property(
        fc.oneof(fc.string(), fc.double(), fc.integer()),
        fc.constantFrom("text", "int", "float", "x"),
        json,
        (identifier, dataType, value) => {
          const parsed = JSON.parse(dataPointJson(identifier, dataType, value));
          expect(Object.keys(parsed)).toEqual([String(identifier)]);
        },
      ),
    );
  });
});
