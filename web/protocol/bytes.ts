// Conversions between bytes, hex text and text. Text is one character per byte (no UTF-8),
// except for characters that have no byte of their own: see textToBytes.

// An element taken modulo 256; anything that is no number counts as 0.
export function byteOf(x: unknown): number {
  if (typeof x !== "number" || !Number.isFinite(x)) return 0;
  return ((Math.trunc(x) % 256) + 256) % 256;
}

// Each two-character group is read like a C strtol in base 16: leading blanks, a sign,
// an optional 0x. Bad input gives an empty list and nothing else.
export function hexToBytes(text: string): number[] {
  if (text.length % 2 !== 0) return [];
  const out: number[] = [];
  for (let i = 0; i < text.length; i += 2) {
    const value = parseInt(text.slice(i, i + 2), 16);
    if (Number.isNaN(value)) return [];
    out.push(byteOf(value));
  }
  return out;
}

// Every received frame is logged in hex: a table keeps that cheap on a full line.
const HEX_PAIRS = Array.from({ length: 256 }, (_, b) => b.toString(16).padStart(2, "0"));

export function bytesToHex(bytes: readonly unknown[]): string {
  let out = "";
  for (const b of bytes) out += HEX_PAIRS[byteOf(b)];
  return out;
}

export function bytesToText(bytes: readonly unknown[]): string {
  let out = "";
  for (const b of bytes) out += String.fromCharCode(byteOf(b));
  return out;
}

function utf8(codePoint: number): number[] {
  if (codePoint < 0x800) return [0xc0 | (codePoint >> 6), 0x80 | (codePoint & 0x3f)];
  if (codePoint < 0x10000) return [0xe0 | (codePoint >> 12), 0x80 | ((codePoint >> 6) & 0x3f), 0x80 | (codePoint & 0x3f)];
  return [0xf0 | (codePoint >> 18), 0x80 | ((codePoint >> 12) & 0x3f), 0x80 | ((codePoint >> 6) & 0x3f), 0x80 | (codePoint & 0x3f)];
}

// The one road from text to the line. A character up to U+00FF is its own byte, so text
// made from received bytes goes back out byte for byte. A character above U+00FF has no
// byte; it goes out as its UTF-8 sequence (a lone surrogate as U+FFFD), so every element
// is 0..255 and crc8 and the host always get real bytes.
// maxBytes stops before the first character that would not fit whole.
export function textToBytes(text: string, maxBytes = Infinity): number[] {
  const out: number[] = [];
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    let bytes: number[];
    if (unit <= 0xff) {
      bytes = [unit];
    } else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const low = text.charCodeAt(i + 1);
      if (low >= 0xdc00 && low <= 0xdfff) {
        bytes = utf8(0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
        i++;
      } else {
        bytes = utf8(0xfffd);
      }
    } else if (unit >= 0xd800 && unit <= 0xdfff) {
      bytes = utf8(0xfffd);
    } else {
      bytes = utf8(unit);
    }
    if (out.length + bytes.length > maxBytes) break;
    out.push(...bytes);
  }
  return out;
}
