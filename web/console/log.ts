import { shallowRef } from "vue";
import { bytesToHex } from "../protocol/bytes";

// The traffic log's rows: what was received, sent and logged by the Ymodem receiver.

export interface LogRow {
  date: string;
  io: string;
  raw: string;
  detail?: string;
}

export const MAX_LOG_ROWS = 50;

// Replaced whole, never changed in place, at the end of each event and for each row logged
// outside one.
export const logRows = shallowRef<LogRow[]>([]);

const two = (n: number) => String(n).padStart(2, "0");

export function formatTimeOfDay(at: Date): string {
  return `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}:${String(at.getMilliseconds()).padStart(3, "0")}`;
}

export function spacedHex(hexText: string): string {
  return hexText.replace(/(..)/g, "$1 ");
}

interface PendingRow {
  at: number;
  io: string;
  // Hex text, or the bytes themselves while nobody has needed their text.
  hex: string | readonly number[];
  detail?: string;
}

// Rows made while an event is handled wait here, plain, and reach the log together when the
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
}

function addRow(io: string, hex: string | readonly number[], detail?: string): void {
  const row = { at: Date.now(), io, hex, detail };
  if (!pending) {
    showRows([row]);
    return;
  }
  pending.push(row);
  // Trimmed in steps, so a long event costs constant work per row.
  if (pending.length >= 2 * MAX_LOG_ROWS) pending.splice(0, pending.length - MAX_LOG_ROWS);
}

export function appendLogRow(io: string, hexText: string, detail?: string): void {
  addRow(io, hexText, detail);
}

// The same row from the bytes: their text is made only if the row is still among the newest
// when its batch ends.
export function appendBytesRow(io: string, bytes: readonly number[], detail?: string): void {
  addRow(io, bytes, detail);
}

// Runs `work` with the rows it logs added together at its end, also when it fails.
export function inOneBatch(work: () => void): void {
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
}
