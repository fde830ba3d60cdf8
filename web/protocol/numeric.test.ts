import { describe, expect, it } from "vitest";
import fc from "fast-check";
import * as n from "./numeric";

const h = (hex: string): number[] =>
  hex
    .split(" ")
    .filter(Boolean)
    .map((x) => parseInt(x, 16));

describe("numeric reading", () => {
  it.each([
    [42, 42],
    [true, 1],
    [false, 0],
    ["", 0],
    ["  ", 0],
    [" 12.5 ", 12.5],
    ["-1e3", -1000],
    ["Infinity", Infinity],
    ["-Infinity", -Infinity],
    ["0x1F", 31],
    ["0o17", 15],
    ["0B101", 5],
    ["-0x1", NaN],
    ["12abc", NaN],
    ["abc", NaN],
    [null, NaN],
    [undefined, NaN],
    [{}, NaN],
  ])("%j reads as %d", (value, expected) => {
    expect(n.toNumber(value)).toBe(expected);
  });
});

describe("packers", () => {
  it.each([
    ["packInt8 200", n.packInt8(200), "c8"],
    ["packUint8 -1", n.packUint8(-1), "ff"],
    ["packUint8 'abc'", n.packUint8("abc"), "00"],
    ["packUint16 70000", n.packUint16(70000), "70 11"],
    ["packInt16 -2", n.packInt16(-2), "fe ff"],
    ["packInt16 -2 big-endian", n.packInt16(-2, true), "ff fe"],
    ["packUint32 1", n.packUint32(1), "01 00 00 00"],
    ["packInt32 '12.9'", n.packInt32("12.9"), "0c 00 00 00"],
    ["packInt32 -12.9 truncates toward zero", n.packInt32(-12.9), "f4 ff ff ff"],
    ["packInt32 Infinity", n.packInt32(Infinity), "00 00 00 00"],
    ["packInt32 NaN", n.packInt32(NaN), "00 00 00 00"],
    ["packUint32 2^32+5", n.packUint32(2 ** 32 + 5), "05 00 00 00"],
    ["packInt32 1e20", n.packInt32(1e20), "00 00 10 63"],
    ["packFloat 1.5", n.packFloat(1.5), "00 00 c0 3f"],
    ["packFloat 1.5 big-endian", n.packFloat(1.5, true), "3f c0 00 00"],
    ["packFloat NaN is quiet", n.packFloat(NaN), "00 00 c0 7f"],
    ["packFloat -Infinity", n.packFloat("-Infinity"), "00 00 80 ff"],
    // 1 + 2^-24 lies halfway between 1 and the next float; ties go to the even one, 1.
    ["packFloat ties to even", n.packFloat(1 + 2 ** -24), "00 00 80 3f"],
    ["packFloat 1 + 3*2^-24 rounds up to even", n.packFloat(1 + 3 * 2 ** -24), "02 00 80 3f"],
  ])("%s", (_, bytes, hex) => {
    expect(bytes).toEqual(h(hex));
  });
});

describe("unpackers", () => {
  it.each([
    ["unpackInt16 fe ff", () => n.unpackInt16(h("fe ff")), -2],
    ["unpackInt16 ignores extra bytes", () => n.unpackInt16(h("01 00 09")), 1],
    ["unpackUint16 big-endian", () => n.unpackUint16(h("01 2c"), true), 300],
    ["unpackInt8 ff", () => n.unpackInt8(h("ff")), -1],
    ["unpackInt8 of nothing", () => n.unpackInt8([]), 0],
    ["unpackUint8 takes elements modulo 256", () => n.unpackUint8([0x1ff]), 0xff],
    ["unpackFloat widens to double", () => n.unpackFloat(h("cd cc 8c 3f")), 1.100000023841858],
  ])("%s", (_, run, value) => {
    expect(run()).toBe(value);
  });

  it.each([
    ["unpackInt16", () => n.unpackInt16(h("fe"))],
    ["unpackUint16", () => n.unpackUint16([])],
    ["unpackInt32", () => n.unpackInt32(h("01 02 03"))],
    ["unpackUint32", () => n.unpackUint32(h("01"), true)],
    ["unpackFloat", () => n.unpackFloat(h("00 00 c0"))],
  ])("%s fails on short input", (_, run) => {
    expect(run).toThrow(RangeError);
  });
});

describe("pack/unpack round trips", () => {
  const order = fc.boolean();
  it.each([
    ["int8", -128, 127, (v: number) => n.unpackInt8(n.packInt8(v))],
    ["uint8", 0, 255, (v: number) => n.unpackUint8(n.packUint8(v))],
  ])("%s", (_, min, max, trip) => {
    fc.assert(
      fc.property(fc.integer({ min, max }), (v) => {
        expect(trip(v)).toBe(v);
      }),
    );
  });

  it.each([
    ["int16", -(2 ** 15), 2 ** 15 - 1, n.packInt16, n.unpackInt16],
    ["uint16", 0, 2 ** 16 - 1, n.packUint16, n.unpackUint16],
    ["int32", -(2 ** 31), 2 ** 31 - 1, n.packInt32, n.unpackInt32],
    ["uint32", 0, 2 ** 32 - 1, n.packUint32, n.unpackUint32],
  ] as const)("%s in both byte orders", (_, min, max, pack, unpack) => {
    fc.assert(
      fc.property(fc.integer({ min, max }), order, (v, big) => {
        expect(unpack(pack(v, big), big)).toBe(v);
      }),
    );
  });

  it("float: every single-precision value, and any double to its nearest float", () => {
    fc.assert(
      fc.property(fc.float(), order, (v, big) => {
        expect(n.unpackFloat(n.packFloat(v, big), big)).toBe(v);
      }),
    );
    fc.assert(
      fc.property(fc.double(), order, (v, big) => {
        expect(n.unpackFloat(n.packFloat(v, big), big)).toBe(Math.fround(v));
      }),
    );
  });

  it("integers out of range wrap modulo 2^bits", () => {
    fc.assert(
      fc.property(fc.integer({ min: -(2 ** 40), max: 2 ** 40 }), (v) => {
        expect(n.unpackUint16(n.packUint16(v))).toBe(((v % 65536) + 65536) % 65536);
        expect(n.unpackInt32(n.packInt32(v))).toBe(v | 0);
      }),
    );
  });
});
