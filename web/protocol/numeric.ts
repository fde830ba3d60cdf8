import { byteOf } from "./bytes";

// Fixed-width integers and single-precision floats. The byte order is little-endian unless
// the caller asks for big-endian.

// Numbers are themselves, true/false 1/0; a text is read trimmed: "" is 0, decimal,
// Infinity, and unsigned 0x/0o/0b numerals. Everything else is NaN.
export function toNumber(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value === "boolean") return value ? 1 : 0;
  if (typeof value === "string") return Number(value);
  return NaN;
}

// Truncated toward zero and reduced modulo 2^bits; NaN and the infinities give 0.
function wrap(value: unknown, bits: number, signed: boolean): number {
  const n = toNumber(value);
  if (!Number.isFinite(n)) return 0;
  const range = 2 ** bits;
  let r = ((Math.trunc(n) % range) + range) % range;
  if (signed && r >= range / 2) r -= range;
  return r;
}

function pack(width: 1 | 2 | 4, write: (view: DataView) => void): number[] {
  const view = new DataView(new ArrayBuffer(width));
  write(view);
  return Array.from(new Uint8Array(view.buffer));
}

function viewOf(bytes: readonly unknown[], width: 2 | 4): DataView {
  if (bytes.length < width) {
    throw new RangeError(`${width}-byte value needs ${width} bytes, got ${bytes.length}`);
  }
  const view = new DataView(new ArrayBuffer(width));
  for (let i = 0; i < width; i++) view.setUint8(i, byteOf(bytes[i]));
  return view;
}

export const packInt8 = (v: unknown): number[] => pack(1, (d) => d.setInt8(0, wrap(v, 8, true)));
export const packUint8 = (v: unknown): number[] => pack(1, (d) => d.setUint8(0, wrap(v, 8, false)));
export const packInt16 = (v: unknown, bigEndian = false): number[] => pack(2, (d) => d.setInt16(0, wrap(v, 16, true), !bigEndian));
export const packUint16 = (v: unknown, bigEndian = false): number[] => pack(2, (d) => d.setUint16(0, wrap(v, 16, false), !bigEndian));
export const packInt32 = (v: unknown, bigEndian = false): number[] => pack(4, (d) => d.setInt32(0, wrap(v, 32, true), !bigEndian));
export const packUint32 = (v: unknown, bigEndian = false): number[] => pack(4, (d) => d.setUint32(0, wrap(v, 32, false), !bigEndian));
// Nearest single precision, ties to even; NaN stays a quiet NaN, infinities stay infinite.
export const packFloat = (v: unknown, bigEndian = false): number[] => pack(4, (d) => d.setFloat32(0, toNumber(v), !bigEndian));

export const unpackInt8 = (bytes: readonly unknown[]): number => (bytes.length === 0 ? 0 : (byteOf(bytes[0]) << 24) >> 24);
export const unpackUint8 = (bytes: readonly unknown[]): number => (bytes.length === 0 ? 0 : byteOf(bytes[0]));
export const unpackInt16 = (bytes: readonly unknown[], bigEndian = false): number => viewOf(bytes, 2).getInt16(0, !bigEndian);
export const unpackUint16 = (bytes: readonly unknown[], bigEndian = false): number => viewOf(bytes, 2).getUint16(0, !bigEndian);
export const unpackInt32 = (bytes: readonly unknown[], bigEndian = false): number => viewOf(bytes, 4).getInt32(0, !bigEndian);
export const unpackUint32 = (bytes: readonly unknown[], bigEndian = false): number => viewOf(bytes, 4).getUint32(0, !bigEndian);
export const unpackFloat = (bytes: readonly unknown[], bigEndian = false): number => viewOf(bytes, 4).getFloat32(0, !bigEndian);
