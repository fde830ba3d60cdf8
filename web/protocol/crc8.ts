// CRC-8, polynomial 0x07, initial 0, not reflected, no final XOR.

const table: readonly number[] = Array.from({ length: 256 }, (_, i) => {
  let reg = i;
  for (let bit = 0; bit < 8; bit++) reg = reg & 0x80 ? ((reg << 1) ^ 0x07) & 0xff : (reg << 1) & 0xff;
  return reg;
});

export function crc8(bytes: readonly number[]): number {
  let reg = 0;
  for (const b of bytes) reg = table[reg ^ b];
  return reg;
}
