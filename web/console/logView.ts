import { nextTick, shallowRef, watch } from "vue";
import { msUntilTimedSend } from "../protocol/sendHook";
import { logRows, type LogRow } from "./log";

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

// What the view needs of the log's table (the UI library's table has it).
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

// A cleared log empties the view at once; new rows wait for the budget.
watch(logRows, (rows) => (rows.length === 0 ? showNow() : refreshView()), { flush: "sync" });
