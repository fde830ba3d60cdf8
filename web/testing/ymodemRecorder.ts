// A stand-in for the Ymodem receiver (mock "../protocol/ymodem" with `ymodemRecorder`): it keeps
// the bytes it is given and, like the receiver after its end byte, switches back at 04.
import { receiveMode } from "../state/pageFlags";

export const ymodemBytes: number[] = [];

export const ymodemRecorder = {
  ymodemReceiveByte(byte: number): void {
    ymodemBytes.push(byte);
    if (byte === 0x04) receiveMode.value = "qel";
  },
};
