import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { bytesToHex, bytesToText, hexToBytes, textToBytes } from "./bytes";
import { crc8 } from "./crc8";

describe("hexToBytes", () => {
  it.each([
    ["0131", [0x01, 0x31]],
    ["ABcd", [0xab, 0xcd]],
    ["1z", [0x01]],
    ["-1", [0xff]],
    [" 1", [0x01]],
    ["+f01", [0x0f, 0x01]],
    ["013", []],
    ["", []],
    ["z1", []],
    ["0x", []],
    ["01 x", []],
  ])("%j gives %j", (text, bytes) => {
    expect(hexToBytes(text)).toEqual(bytes);
  });
});

describe("bytesToHex and bytesToText", () => {
  it.each([
    [[0x01, 0xab], "01ab"],
    [[], ""],
    [[256, -1, NaN, "x" as unknown as number], "00ff0000"],
  ])("bytesToHex %j gives %j", (bytes, hex) => {
    expect(bytesToHex(bytes)).toBe(hex);
  });

  it("maps each byte to the character of the same code and back", () => {
    expect(bytesToText([0x41, 0xe9])).toBe("A\u00e9");
    expect(textToBytes("A\u00e9")).toEqual([0x41, 0xe9]);
    expect(bytesToText([0x141])).toBe("A");
    fc.assert(
      fc.property(fc.array(fc.integer({ min: 0, max: 255 })), (bytes) => {
        expect(textToBytes(bytesToText(bytes))).toEqual(bytes);
        expect(hexToBytes(bytesToHex(bytes))).toEqual(bytes);
      }),
    );
  });
});

describe("textToBytes beyond U+00FF", () => {
  it.each([
    ["中", [0xe4, 0xb8, 0xad]],
    ["a\u0100", [0x61, 0xc4, 0x80]],
    ["\u{1F600}", [0xf0, 0x9f, 0x98, 0x80]],
    ["\ud83d!", [0xef, 0xbf, 0xbd, 0x21]],
    ["\ude00", [0xef, 0xbf, 0xbd]],
  ])("%j goes out as UTF-8", (text, bytes) => {
    expect(textToBytes(text)).toEqual(bytes);
  });

  it("never yields an element above 255, whatever the text", () => {
    fc.assert(
      fc.property(fc.string({ unit: "binary" }), (text) => {
        const bytes = textToBytes(text);
        expect(bytes.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)).toBe(true);
        expect(crc8(bytes)).toBeGreaterThanOrEqual(0);
      }),
    );
  });

  it("stops before a character that would not fit whole", () => {
    expect(textToBytes("ab中", 4)).toEqual([0x61, 0x62]);
    expect(textToBytes("ab中", 5)).toEqual([0x61, 0x62, 0xe4, 0xb8, 0xad]);
  });
});
