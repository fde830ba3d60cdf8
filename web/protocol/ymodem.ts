// Receiving side of the Ymodem firmware delivery.
export function ymodemReceiveByte(byte: number): void {
  void byte;
}
