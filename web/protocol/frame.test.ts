import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { crc8 } from "./crc8";
import { commandFrame, createFrameDecoder, frameDecodeByte, frameEncode, type Frame } from "./frame";

const h = (hex: string): number[] =>
  hex
    .split(" ")
    .filter(Boolean)
    .map((x) => parseInt(x, 16));
const ascii = (text: string): number[] => [...text].map((c) => c.charCodeAt(0));

function decodeAll(bytes: readonly number[], decode = createFrameDecoder()): Frame[] {
  const frames: Frame[] = [];
  for (const b of bytes) {
    const frame = decode(b);
    if (frame) frames.push({ raw: [...frame.raw], imc: [...frame.imc] });
  }
  return frames;
}

// Bit by bit, independent of the table.
function crcReference(bytes: readonly number[]): number {
  let reg = 0;
  for (const b of bytes) {
    reg ^= b;
    for (let i = 0; i < 8; i++) reg = reg & 0x80 ? ((reg << 1) ^ 0x07) & 0xff : (reg << 1) & 0xff;
  }
  return reg;
}

describe("crc8", () => {
  it.each([
    ["123456789", ascii("123456789"), 0xf4],
    ["31 32", h("31 32"), 0x72],
    ["nothing", [], 0x00],
    ["C0 DB D0", h("c0 db d0"), 0x9e],
  ])("over %s", (_, bytes, crc) => {
    expect(crc8(bytes)).toBe(crc);
  });

  it("agrees with the bitwise computation on any bytes", () => {
    fc.assert(
      fc.property(fc.array(fc.integer({ min: 0, max: 255 })), (bytes) => {
        expect(crc8(bytes)).toBe(crcReference(bytes));
      }),
    );
  });
});

describe("frameEncode", () => {
  it.each([
    ["01 31 32 72", "c0 01 31 32 72 d0"],
    ["c0 db d0 dd dc de", "c0 db dc db dd db de dd dc de d0"],
    ["02 c0 db d0 9e", "c0 02 db dc db dd db de 9e d0"],
    ["", "c0 d0"],
  ])("%s goes on the line as %s", (imc, line) => {
    expect(frameEncode(h(imc))).toEqual(h(line));
  });
});

describe("commandFrame", () => {
  it.each([
    ["01", "31 32", "c0 01 31 32 72 d0"],
    // The crc covers the payload only; type, payload and crc are escaped alike.
    ["c0", "d0", "c0 db dc db de 3e d0"],
    ["26", "00 c0", "c0 26 00 db dc 4e d0"],
  ])("type %s payload %s → %s", (type, payload, wire) => {
    expect(commandFrame(h(type), h(payload))).toEqual(h(wire));
  });
});

describe("frame decoder", () => {
  it.each([
    ["a good frame", "c0 01 31 32 72 d0", [["c0 01 31 32 72 d0", "01 31 32 72"]]],
    ["a wrong crc", "c0 01 31 32 73 d0", []],
    ["escapes, raw keeps them", "c0 02 db dc db dd db de 9e d0", [["c0 02 db dc db dd db de 9e d0", "02 c0 db d0 9e"]]],
    ["noise before the start byte", "41 42 0d 0a c0 01 31 32 72 d0", [["c0 01 31 32 72 d0", "01 31 32 72"]]],
    ["a start byte inside a frame", "c0 01 31 c0 01 31 32 72 d0", [["c0 01 31 32 72 d0", "01 31 32 72"]]],
    ["a broken escape, end byte then ignored", "c0 01 db 00 31 32 72 d0", []],
    ["a broken escape by an end byte", "c0 01 db d0 31 32 72 d0", []],
    ["a start byte after an escape", "c0 01 db c0 01 31 32 72 d0", [["c0 01 31 32 72 d0", "01 31 32 72"]]],
    ["an empty imc", "c0 d0", []],
    ["the one-byte imc 00", "c0 00 d0", [["c0 00 d0", "00"]]],
    ["another one-byte imc", "c0 05 d0", []],
    ["type with empty payload", "c0 05 00 d0", [["c0 05 00 d0", "05 00"]]],
    [
      "two frames back to back",
      "c0 01 31 32 72 d0 c0 05 00 d0",
      [
        ["c0 01 31 32 72 d0", "01 31 32 72"],
        ["c0 05 00 d0", "05 00"],
      ],
    ],
  ])("%s", (_, line, frames) => {
    expect(decodeAll(h(line))).toEqual(frames.map(([raw, imc]) => ({ raw: h(raw), imc: h(imc) })));
  });

  it("is idle after a failed check: the next bytes start nothing until a start byte", () => {
    expect(decodeAll(h("c0 01 31 32 73 d0 05 00 d0 c0 05 00 d0"))).toEqual([{ raw: h("c0 05 00 d0"), imc: h("05 00") }]);
  });

  it("keeps no length limit", () => {
    const payload = Array.from({ length: 5000 }, (_, i) => i % 256);
    const imc = [0x26, ...payload, crc8(payload)];
    expect(decodeAll(frameEncode(imc))).toEqual([{ raw: frameEncode(imc), imc }]);
  });

  it("the page-wide decoder keeps a frame across chunks", () => {
    for (const b of h("c0 01 31")) expect(frameDecodeByte(b)).toBeUndefined();
    const results = h("32 72 d0").map((b) => frameDecodeByte(b));
    expect(results.slice(0, 2)).toEqual([undefined, undefined]);
    expect(results[2]).toEqual({ raw: h("c0 01 31 32 72 d0"), imc: h("01 31 32 72") });
  });

  it("hands out lists that later bytes do not change", () => {
    const decode = createFrameDecoder();
    let first: Frame | undefined;
    for (const b of h("c0 05 00 d0")) first = decode(b) ?? first;
    decodeAll(h("c0 01 31 32 72 d0"), decode);
    expect(first).toEqual({ raw: h("c0 05 00 d0"), imc: h("05 00") });
  });
});

describe("frame properties", () => {
  const byte = fc.integer({ min: 0, max: 255 });
  const goodImc = fc.tuple(byte, fc.array(byte, { maxLength: 40 })).map(([type, payload]) => [type, ...payload, crc8(payload)]);
  const badImc = goodImc.chain((imc) => fc.integer({ min: 1, max: 255 }).map((flip) => [...imc.slice(0, -1), imc[imc.length - 1] ^ flip]));
  // Noise between frames is anything but a start byte, which would open a frame of its own.
  const noise = fc.array(
    byte.filter((b) => b !== 0xc0),
    { maxLength: 10 },
  );
  const passes = (imc: number[]) => crc8(imc.slice(1, -1)) === imc[imc.length - 1];

  it("returns exactly the encoded frames that pass, from imcs interleaved with noise", () => {
    fc.assert(
      fc.property(fc.array(fc.tuple(noise, fc.oneof(goodImc, badImc)), { maxLength: 12 }), noise, (items, tail) => {
        const line = [...items.flatMap(([n, imc]) => [...n, ...frameEncode(imc)]), ...tail];
        const expected = items.filter(([, imc]) => passes(imc)).map(([, imc]) => ({ raw: frameEncode(imc), imc }));
        expect(decodeAll(line)).toEqual(expected);
      }),
    );
  });

  it("never throws on arbitrary bytes, and only returns frames that pass", () => {
    fc.assert(
      fc.property(fc.array(fc.oneof(byte, fc.constantFrom(0xc0, 0xd0, 0xdb, 0xdc, 0xdd, 0xde)), { maxLength: 300 }), (bytes) => {
        for (const { raw, imc } of decodeAll(bytes)) {
          expect(raw[0]).toBe(0xc0);
          expect(raw[raw.length - 1]).toBe(0xd0);
          expect(passes(imc)).toBe(true);
          expect(frameEncode(imc)).toEqual(raw);
        }
      }),
    );
  });
});
