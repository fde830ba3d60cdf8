import { commandFrame } from "../protocol/frame";

// test_cmd frames, each carrying its number, so its row's detail tells which frame it is.
export function numberedFrames(from: number, count: number): number[] {
  const bytes: number[] = [];
  for (let i = from; i < from + count; i++) bytes.push(...commandFrame([0x01], [i >> 8, i & 0xff]));
  return bytes;
}
export const numberedDetail = (i: number) => "test cmd: 0x" + i.toString(16).padStart(4, "0");
export const numberedDetails = (from: number, to: number) => Array.from({ length: to - from }, (_, k) => numberedDetail(from + k));
