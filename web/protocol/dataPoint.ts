import { ctl_endian_mode } from "../state/projectState";
import { bytesToText, textToBytes } from "./bytes";
import {
  packFloat,
  packInt16,
  packInt32,
  packInt8,
  packUint16,
  packUint32,
  packUint8,
  unpackFloat,
  unpackInt16,
  unpackInt32,
  unpackInt8,
  unpackUint16,
  unpackUint32,
  unpackUint8,
} from "./numeric";

// Typed data-point values. Only these follow the project's byte order, read at every call.

type Codec = {
  width: number;
  pack: (value: unknown, bigEndian: boolean) => number[];
  unpack: (bytes: readonly number[], bigEndian: boolean) => number;
};

const int8: Codec = { width: 1, pack: (v) => packInt8(v), unpack: (b) => unpackInt8(b) };
const uint8: Codec = { width: 1, pack: (v) => packUint8(v), unpack: (b) => unpackUint8(b) };
const int16: Codec = { width: 2, pack: packInt16, unpack: unpackInt16 };
const uint16: Codec = { width: 2, pack: packUint16, unpack: unpackUint16 };
const int32: Codec = { width: 4, pack: packInt32, unpack: unpackInt32 };
const uint32: Codec = { width: 4, pack: packUint32, unpack: unpackUint32 };
const float: Codec = { width: 4, pack: packFloat, unpack: unpackFloat };

// "bool", "enum" and "char" are plain signed bytes; a "char" is a number, not a character.
const numericTypes: Record<string, Codec> = {
  bool: int8,
  enum: int8,
  char: int8,
  int8_t: int8,
  uint8_t: uint8,
  int16_t: int16,
  short: int16,
  uint16_t: uint16,
  int32_t: int32,
  int: int32,
  uint32_t: uint32,
  float,
};

const codecOf = (dataType: string): Codec | undefined => (Object.hasOwn(numericTypes, dataType) ? numericTypes[dataType] : undefined);

const bigEndian = (): boolean => ctl_endian_mode.value === "bigEndian";

// A table row's value as the text that a "text" data point carries: a new row holds the
// number 0, and a JSON set can write any JSON value into a row.
export function textOfValue(value: unknown): string {
  if (typeof value === "string") return value;
  if (value === null || value === undefined) return "";
  if (typeof value === "object") return JSON.stringify(value);
  return String(value);
}

// Fails on fewer bytes than a 2- or 4-byte type needs; undefined for an unlisted type.
export function unpackValue(dataType: string, bytes: readonly number[]): number | string | undefined {
  if (dataType === "text") return bytesToText(bytes);
  return codecOf(dataType)?.unpack(bytes, bigEndian());
}

// One tag-length-value record. A "text" value is cut at a character boundary so that its
// bytes fit the one-byte length; an unlisted type gives the tag byte alone.
export function packDataPoint(tag: unknown, dataType: string, value: unknown): number[] {
  const record = packUint8(tag);
  if (dataType === "text") {
    const bytes = textToBytes(textOfValue(value), 255);
    return [...record, bytes.length, ...bytes];
  }
  const codec = codecOf(dataType);
  if (!codec) return record;
  return [...record, codec.width, ...codec.pack(value, bigEndian())];
}

// Blanks, a sign, 0x for hex (decimal otherwise), then digits up to the first other character.
function lenientInteger(value: unknown): number | null {
  let n: number;
  if (typeof value === "number") n = Math.trunc(value);
  else if (typeof value === "string") n = parseInt(value);
  else return null;
  return Number.isFinite(n) ? n : null;
}

// The value a JSON report carries for a data point: a "text" value as it stands, any other
// type the integer read from the value, or null.
export function dataPointMember(dataType: string, value: unknown): unknown {
  return dataType === "text" ? value : lenientInteger(value);
}

// Compact JSON of one member. The member name is always a JSON string, also for an
// identifier that an imported thing model held as a number.
export function dataPointJson(identifier: string | number, dataType: string, value: unknown): string {
  return `{${JSON.stringify(String(identifier))}:${JSON.stringify(dataPointMember(dataType, value)) ?? "null"}}`;
}
