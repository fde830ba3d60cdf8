import { nextTick, ref } from "vue";
import { invoke, listen } from "../host";
import { bytesToHex } from "../protocol/bytes";
import { crc8 } from "../protocol/crc8";
import { frameDecodeByte, frameEncode } from "../protocol/frame";
import { handleImc } from "../protocol/dispatcher";
import { setCommandSender, setLogAppender, setRawSender } from "../protocol/sendHook";
import { ymodemReceiveByte } from "../protocol/ymodem";
import { receiveMode } from "../shell/pageFlags";
import { currentProject } from "../shell/projectState";
import { errorToast } from "../shell/toast";

// The page's one road to the serial line.

export interface LogRow {
  date: string;
  io: string;
  raw: string;
  detail?: string;
}

export interface InvokeResult {
  code: number;
  message: string;
}

export const MAX_LOG_ROWS = 50;

export const selectedPort = ref("");
export const portOpen = ref(false);
export const logRows = ref<LogRow[]>([]);
// Kept from the last opening when the open project names no speed.
let openBaudRate = "115200";

const two = (n: number) => String(n).padStart(2, "0");

export function formatTimeOfDay(at: Date): string {
  return `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}:${String(at.getMilliseconds()).padStart(3, "0")}`;
}

export function spacedHex(hexText: string): string {
  return hexText.replace(/(..)/g, "$1 ");
}

// The log's scroll area is the first of its kind in the page: the log pane comes first.
const LOG_SCROLL_AREA = ".el-scrollbar__wrap.el-scrollbar__wrap--hidden-default";

export function appendLogRow(io: string, hexText: string, detail?: string): void {
  logRows.value.push({ date: formatTimeOfDay(new Date()), io, raw: spacedHex(hexText), detail });
  if (logRows.value.length > MAX_LOG_ROWS) logRows.value.shift();
  void nextTick(() => {
    const area = document.querySelector(LOG_SCROLL_AREA);
    if (area) area.scrollTop = area.scrollHeight;
  });
}

export function clearLog(): void {
  logRows.value = [];
}

export const listPorts = () => invoke<string[]>("uart_update");

export async function setPortOpen(mode: 0 | 1): Promise<void> {
  if (selectedPort.value === "") {
    setTimeout(() => (portOpen.value = false), 100);
    return;
  }
  const path = selectedPort.value;
  if (mode === 1) {
    if (currentProject.value.baudrate !== "") openBaudRate = currentProject.value.baudrate;
    const opened = await invoke<InvokeResult>("uart_open", { path, baudRate: openBaudRate });
    if (opened.code !== 0) {
      portOpen.value = false;
      return;
    }
    const reading = await invoke<InvokeResult>("uart_read", { path });
    if (reading.code === 0) portOpen.value = true;
  } else {
    await invoke<InvokeResult>("uart_close", { path });
    portOpen.value = false;
  }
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
  invoke<InvokeResult>("uart_send", { path: selectedPort.value, value: [...bytes] }).then(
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
  const imc = [...typeBytes, ...payload];
  imc.push(crc8(imc.slice(1)));
  transmitBytes(frameEncode(imc), detail);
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

export function onSerialportRead(bytes: readonly number[]): void {
  if (receiveMode.value === "ymodem") {
    for (const byte of bytes) ymodemReceiveByte(byte);
    return;
  }
  for (const byte of bytes) {
    const frame = frameDecodeByte(byte);
    if (!frame) continue;
    const { imc } = frame;
    const detail = explain(imc[0], imc.slice(1, imc.length - 1));
    appendLogRow("rx", bytesToHex(frame.raw), detail);
  }
}

export const readUserFile = (path: string) => invoke<string>("custom_read_file", { path });

// Once, before the page mounts; the listener stays for the life of the page.
export function startConsole(): void {
  setCommandSender(sendCommand);
  setRawSender(sendRaw);
  setLogAppender(appendLogRow);
  listen<number[]>("serialport-read", (event) => onSerialportRead(event.payload)).catch((error) =>
    console.error("listen serialport-read failed:", error),
  );
}
