import { crc8 } from "./crc8";

// On the line a frame is C0, the escaped imc (type, payload, crc8 of the payload), D0.
const START = 0xc0;
const END = 0xd0;
const ESC = 0xdb;
const ESC_START = 0xdc;
const ESC_ESC = 0xdd;
const ESC_END = 0xde;

export function frameEncode(bytes: readonly number[]): number[] {
  const out = [START];
  for (const b of bytes) {
    if (b === START) out.push(ESC, ESC_START);
    else if (b === ESC) out.push(ESC, ESC_ESC);
    else if (b === END) out.push(ESC, ESC_END);
    else out.push(b);
  }
  out.push(END);
  return out;
}

// The one builder of a command frame: type, payload and the payload's crc8, framed.
export function commandFrame(typeBytes: readonly number[], payload: readonly number[]): number[] {
  return frameEncode([...typeBytes, ...payload, crc8(payload)]);
}

export interface Frame {
  // As received, from start byte to end byte, escapes included.
  raw: number[];
  // Type, payload and crc, unescaped.
  imc: number[];
}

const IDLE = 0;
const IN_FRAME = 1;
const AFTER_ESC = 2;

// The crc covers the payload only; a one-byte imc passes when that byte is 0.
function passes(imc: readonly number[]): boolean {
  const n = imc.length;
  if (n < 1) return false;
  return crc8(imc.slice(1, n - 1)) === imc[n - 1];
}

export type FrameDecoder = (byte: number) => Frame | undefined;

export function createFrameDecoder(): FrameDecoder {
  let state = IDLE;
  let raw: number[] = [];
  let imc: number[] = [];

  const begin = () => {
    raw = [START];
    imc = [];
    state = IN_FRAME;
  };

  return (byte) => {
    if (byte === START) {
      // A start byte opens a new frame wherever we are; an unfinished one is dropped.
      begin();
      return undefined;
    }
    switch (state) {
      case IDLE:
        return undefined;
      case IN_FRAME:
        raw.push(byte);
        if (byte === END) {
          state = IDLE;
          return passes(imc) ? { raw, imc } : undefined;
        }
        if (byte === ESC) state = AFTER_ESC;
        else imc.push(byte);
        return undefined;
      default: {
        const unescaped = byte === ESC_START ? START : byte === ESC_ESC ? ESC : byte === ESC_END ? END : undefined;
        if (unescaped === undefined) {
          // Broken escape: ignore everything up to the next start byte.
          raw = [];
          imc = [];
          state = IDLE;
          return undefined;
        }
        raw.push(byte);
        imc.push(unescaped);
        state = IN_FRAME;
        return undefined;
      }
    }
  };
}

// The page's one decoder for all received data; never reset.
export const frameDecodeByte: FrameDecoder = createFrameDecoder();
