export * from "./commands";
export { crc8 } from "./crc8";
export { frameEncode, frameDecodeByte, createFrameDecoder, type Frame, type FrameDecoder } from "./frame";
export { hexToBytes, bytesToHex, bytesToText, textToBytes } from "./bytes";
export * from "./numeric";
export { unpackValue, packDataPoint, dataPointJson } from "./dataPoint";
export { handleImc, type Handler } from "./dispatcher";
export * from "./sendHook";
