import { hexToBytes } from "../protocol/bytes";
import { errorToast } from "../state/toast";
import { sendCommand, sendFrame, sendRaw } from "./console";

// The hand-typed hex sender: bytes as typed, a framed imc, or type and payload.

export type CustomMode = "raw" | "imc" | "payload";
export const customModes: CustomMode[] = ["raw", "imc", "payload"];

// All three describe the frame C0 01 31 32 72 D0.
export const customExamples: Record<CustomMode, string> = {
  raw: "raw\r\nc0 01 31 32 72 d0",
  imc: "imc = type + payload + crc\r\n01 31 32 72",
  payload: "payload = type + payload\r\n01 31 32",
};

// Blanks, line breaks and any other white space may stand anywhere, also inside a pair.
export function customBytes(text: string): number[] {
  return hexToBytes(text.replace(/\s/g, ""));
}

export function sendCustom(text: string, mode: CustomMode): void {
  if (text === "") return;
  const bytes = customBytes(text);
  if (bytes.length === 0) {
    errorToast("数据格式错误");
    return;
  }
  if (mode === "raw") sendRaw(bytes);
  else if (mode === "imc") sendFrame(bytes);
  else sendCommand([bytes[0]], bytes.slice(1), "");
}
