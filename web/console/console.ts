import { ref } from "vue";
import { closePort, onSerialRead, openPort, startReading, writePort } from "../host";
import { bytesToHex } from "../protocol/bytes";
import { commandFrame, frameDecodeByte, frameEncode } from "../protocol/frame";
import { handleImc } from "../protocol/dispatcher";
import { setCommandSender, setLogAppender, setRawSender } from "../protocol/sendHook";
import { ymodemReceiveByte } from "../protocol/ymodem";
import { receiveMode } from "../state/pageFlags";
import { currentProject } from "../state/projectState";
import { errorToast } from "../state/toast";
import { appendBytesRow, appendLogRow, inOneBatch } from "./log";

// The page's one road to the serial line: the port, the send paths and the receiver.

export { listPorts } from "../host";

export const selectedPort = ref("");
export const portOpen = ref(false);
// Kept from the last opening when the open project names no speed.
let openBaudRate = "115200";

export async function setPortOpen(mode: 0 | 1): Promise<void> {
  if (selectedPort.value === "") {
    setTimeout(() => (portOpen.value = false), 100);
    return;
  }
  const path = selectedPort.value;
  if (mode === 1) {
    if (currentProject.value.baudrate !== "") openBaudRate = currentProject.value.baudrate;
    const opened = await openPort(path, openBaudRate);
    if (opened.code !== 0) {
      portOpen.value = false;
      return;
    }
    const reading = await startReading(path);
    if (reading.code === 0) portOpen.value = true;
  } else {
    await closePort(path);
    portOpen.value = false;
  }
}

// The switch and the port select start a change and go on; a host call that fails ends it.
function changePort(mode: 0 | 1): void {
  setPortOpen(mode).catch((error) => console.error(error));
}

export function switchPort(on: boolean): void {
  changePort(on ? 1 : 0);
}

// The old port is closed while selectedPort still names it; the new one opens only by the switch.
export function choosePort(path: string): void {
  if (path === selectedPort.value) return;
  changePort(0);
  selectedPort.value = path;
}

// Refuses empty sends too, with the same text.
function mayNotSend(bytes: readonly number[]): boolean {
  if (bytes.length === 0 || selectedPort.value === "" || !portOpen.value) {
    errorToast("串口没有打开");
    return true;
  }
  return false;
}

export function transmitBytes(bytes: number[], detail?: string): void {
  appendLogRow("tx", bytesToHex(bytes), detail);
  // Only the code: the answer's text repeats the bytes, which may carry credentials.
  writePort(selectedPort.value, bytes).then(
    (answer) => console.log("uart_send: " + answer.code),
    (error) => console.error("uart_send failed:", error),
  );
}

export function sendRaw(bytes: number[], detail?: string): void {
  if (mayNotSend(bytes)) return;
  transmitBytes(bytes, detail);
}

export function sendFrame(bytes: number[]): void {
  if (mayNotSend(bytes)) return;
  transmitBytes(frameEncode(bytes));
}

export function sendCommand(typeBytes: number[], payload: number[], detail = ""): void {
  if (mayNotSend(payload)) return;
  transmitBytes(commandFrame(typeBytes, payload), detail);
}

function explain(type: number, payload: number[]): string | undefined {
  try {
    return handleImc(type, payload);
  } catch (error) {
    // A malformed payload still gets its row, and the rest of the event is decoded.
    console.error("frame handler failed:", error);
    return "";
  }
}

function decodeAndLog(bytes: readonly number[]): void {
  for (const byte of bytes) {
    const frame = frameDecodeByte(byte);
    if (!frame) continue;
    const { imc } = frame;
    appendBytesRow("rx", frame.raw, explain(imc[0], imc.slice(1, imc.length - 1)));
  }
}

export function onSerialportRead(bytes: readonly number[]): void {
  if (receiveMode.value === "ymodem") {
    inOneBatch(() => {
      for (const byte of bytes) ymodemReceiveByte(byte);
    });
    return;
  }
  inOneBatch(() => decodeAndLog(bytes));
}

// Hands the send paths and the log to the protocol's handlers and receivers.
export function attachSendPaths(): void {
  setCommandSender(sendCommand);
  setRawSender(sendRaw);
  setLogAppender(appendLogRow);
}

// Once, before the page mounts; the listener stays for the life of the page.
export function startConsole(): void {
  attachSendPaths();
  onSerialRead(onSerialportRead).catch((error) => console.error("listen serialport-read failed:", error));
}
