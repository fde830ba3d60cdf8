import { nextTick, ref, shallowRef } from "vue";
import { invoke, listen } from "../host";
import { bytesToHex } from "../protocol/bytes";
import { commandFrame, frameDecodeByte, frameEncode } from "../protocol/frame";
import { handleImc } from "../protocol/dispatcher";
import { msUntilTimedSend, setCommandSender, setLogAppender, setRawSender } from "../protocol/sendHook";
import { ymodemReceiveByte } from "../protocol/ymodem";
import { receiveMode } from "../state/pageFlags";
import { currentProject } from "../state/projectState";
import { errorToast } from "../state/toast";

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
// Replaced whole, never changed in place, at the end of each event and for each row logged
// outside one.
export const logRows = shallowRef<LogRow[]>([]);
// What the log's table shows: logRows, taken again when the view's budget allows. One render
// of the table costs as much as handling thousands of frames, so the renders may take a
// twentieth of the page's time, with about one render's worth in hand after a quiet spell: rows
// from single frames and sends show at once, and under a full line the view follows a few times
// a second. Making a table line costs more than refilling one, so a render adds at most
// VIEW_GROWTH lines and the rest follow in tasks of their own, leaving room for the page's timers.
export const shownLogRows = shallowRef<LogRow[]>([]);
const VIEW_SHARE = 0.05;
const VIEW_BURST_MS = 40;
export const VIEW_GROWTH = 10;
// A render may take this long, so none starts this close before a timed send, unless the view
// has waited its longest already.
export const SEND_CLEARANCE_MS = 40;
export const LOG_REFRESH_MAX_MS = 500;
// Kept from the last opening when the open project names no speed.
let openBaudRate = "115200";

const two = (n: number) => String(n).padStart(2, "0");

export function formatTimeOfDay(at: Date): string {
  return `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}:${String(at.getMilliseconds()).padStart(3, "0")}`;
}

export function spacedHex(hexText: string): string {
  return hexText.replace(/(..)/g, "$1 ");
}

// What the console needs of the log's table (the UI library's table has it).
interface LogTable {
  setScrollTop(top: number): void;
}

let logTable: LogTable | undefined;

// The log view's template ref: called with the table when it mounts and with null when it goes.
export function bindLogTable(table: unknown): void {
  logTable = isLogTable(table) ? table : undefined;
}

function isLogTable(table: unknown): table is LogTable {
  return typeof (table as Partial<LogTable> | null)?.setScrollTop === "function";
}

// Beyond any body's height and still a position the engine takes (from 2^31 on it scrolls to
// the top instead): the table clamps it to the end.
export const SCROLL_END = 2 ** 24;
// Render time the view may spend now; it grows back at VIEW_SHARE of the time passing.
let viewCredit = VIEW_BURST_MS;
let creditAt = 0;
let refreshTimer: ReturnType<typeof setTimeout> | undefined;

function earnCredit(): void {
  const now = performance.now();
  const passed = now - creditAt;
  // A clock that went back gives no measure of what passed: the budget starts afresh.
  viewCredit = passed < 0 ? VIEW_BURST_MS : Math.min(VIEW_BURST_MS, viewCredit + passed * VIEW_SHARE);
  creditAt = now;
}

// Set while a render is due: the scroll and the bill follow it once, however many lists it takes.
let renderStart: number | undefined;

// When the view fell behind the log, for the longest wait.
let behindSince: number | undefined;

// Shows the log now unless a timed send is due within a render's length: then just after it.
function showWhenClear(): void {
  cancelRefresh();
  const now = performance.now();
  behindSince ??= now;
  const due = msUntilTimedSend();
  if (due < SEND_CLEARANCE_MS && now - behindSince < LOG_REFRESH_MAX_MS) refreshTimer = setTimeout(showWhenClear, due + 1);
  else showNow();
}

function cancelRefresh(): void {
  if (refreshTimer !== undefined) clearTimeout(refreshTimer);
  refreshTimer = undefined;
}

function showNow(): void {
  cancelRefresh();
  behindSince = undefined;
  const rows = logRows.value;
  const lines = shownLogRows.value.length + VIEW_GROWTH;
  shownLogRows.value = rows.length > lines ? rows.slice(-lines) : rows;
  if (renderStart !== undefined) return;
  const start = (renderStart = performance.now());
  // After the render that this list causes, which it then pays for.
  void nextTick(() => {
    renderStart = undefined;
    logTable?.setScrollTop(SCROLL_END);
    earnCredit();
    viewCredit -= performance.now() - start;
    // A view that took only the newest rows grows by the others in the next task.
    if (shownLogRows.value !== logRows.value && refreshTimer === undefined) refreshTimer = setTimeout(showWhenClear, 0);
  });
}

function refreshView(): void {
  behindSince ??= performance.now();
  if (refreshTimer !== undefined) return;
  earnCredit();
  if (viewCredit > 0) showWhenClear();
  else refreshTimer = setTimeout(showWhenClear, Math.min(LOG_REFRESH_MAX_MS, -viewCredit / VIEW_SHARE));
}

interface PendingRow {
  at: number;
  io: string;
  // Hex text, or the bytes themselves while nobody has needed their text.
  hex: string | readonly number[];
  detail?: string;
}

// Rows made while an event is handled wait here, plain, and reach the view together when the
// event ends; only the newest rows are kept, and only those are formatted.
let pending: PendingRow[] | undefined;

function logRowOf({ at, io, hex, detail }: PendingRow): LogRow {
  const hexText = typeof hex === "string" ? hex : bytesToHex(hex);
  return { date: formatTimeOfDay(new Date(at)), io, raw: spacedHex(hexText), detail };
}

function showRows(added: readonly PendingRow[]): void {
  if (added.length === 0) return;
  const fresh = added.slice(-MAX_LOG_ROWS).map(logRowOf);
  const kept = logRows.value.slice(Math.max(0, logRows.value.length + fresh.length - MAX_LOG_ROWS));
  logRows.value = kept.concat(fresh);
  refreshView();
}

function addRow(row: PendingRow): void {
  if (!pending) {
    showRows([row]);
    return;
  }
  pending.push(row);
  // Trimmed in steps, so a long event costs constant work per row.
  if (pending.length >= 2 * MAX_LOG_ROWS) pending.splice(0, pending.length - MAX_LOG_ROWS);
}

export function appendLogRow(io: string, hexText: string, detail?: string): void {
  addRow({ at: Date.now(), io, hex: hexText, detail });
}

// Runs `work` with the rows it logs shown together at its end, also when it fails.
function inOneRender(work: () => void): void {
  if (pending) {
    work();
    return;
  }
  const rows: PendingRow[] = (pending = []);
  try {
    work();
  } finally {
    pending = undefined;
    showRows(rows);
  }
}

export function clearLog(): void {
  logRows.value = [];
  showNow();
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
    const detail = explain(imc[0], imc.slice(1, imc.length - 1));
    addRow({ at: Date.now(), io: "rx", hex: frame.raw, detail });
  }
}

export function onSerialportRead(bytes: readonly number[]): void {
  if (receiveMode.value === "ymodem") {
    inOneRender(() => {
      for (const byte of bytes) ymodemReceiveByte(byte);
    });
    return;
  }
  inOneRender(() => decodeAndLog(bytes));
}

// Once, before the page mounts; the listener stays for the life of the page.
export function startConsole(): void {
  setCommandSender(sendCommand);
  setRawSender(sendRaw);
  setLogAppender(appendLogRow);
  listen<number[]>("serialport-read", (event) => onSerialportRead(event.payload)).catch((error) =>
    console.error("listen serialport-read failed:", error),
  );
}
