import { computed, markRaw, ref, toRaw, watch, type Ref } from "vue";
import type { Thing } from "../state/projectState";
import { liveRow } from "./thingTable";

// The table lays out only the lines near its visible part: WebKit repaints every line it
// holds on any change of the page, so a table of thousands of lines would make each frame
// cost seconds. The window starts on a multiple of STEP, so that scrolling changes it only
// now and then, and reaches OVERSCAN lines past both edges of what is seen.
const ROW_STEP = 5;
const OVERSCAN = 5;
const MIN_WINDOW = 40;
const DEFAULT_ROW_HEIGHT = 33;

export interface Span {
  start: number;
  end: number;
}

export function rowWindow(scrollTop: number, viewHeight: number, rowHeight: number, total: number): Span {
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const start = Math.min(Math.max(0, Math.floor(first / ROW_STEP) * ROW_STEP - OVERSCAN), Math.max(0, total - MIN_WINDOW));
  const seen = Math.ceil(viewHeight / rowHeight) + ROW_STEP + 2 * OVERSCAN;
  return { start, end: Math.min(total, start + Math.max(MIN_WINDOW, seen)) };
}

// The class of each line's value cell (ThingValueCell): the distance between two of them
// is the line height.
export const LINE_MARK = "app-thing-value";

// The height of the box that holds the table, an upper bound of its visible rows, and the
// height of one line, each 0 while it cannot be told.
export function measureBox(box: HTMLElement): { view: number; line: number } {
  const marks = box.getElementsByClassName(LINE_MARK);
  const line = marks.length > 1 ? marks[1].getBoundingClientRect().top - marks[0].getBoundingClientRect().top : 0;
  return { view: box.clientHeight, line: Math.round(line) };
}

// The rows of `before` that `after` no longer holds.
export function leftRows<T>(before: readonly T[], after: readonly T[]): T[] {
  const kept = new Set(after);
  return before.filter((row) => !kept.has(row));
}

// The window of plain rows the table holds, the spacers that stand for the others, and the
// table line of each row.
export function useRowWindow(rows: Ref<readonly Thing[]>) {
  const rowHeight = ref(DEFAULT_ROW_HEIGHT);
  const scrollTop = ref(0);
  const viewHeight = ref(0);
  const span = computed(() => rowWindow(scrollTop.value, viewHeight.value || 30 * rowHeight.value, rowHeight.value, rows.value.length));
  const windowRows = computed(() => markRaw(rows.value.slice(span.value.start, span.value.end)));
  const above = computed(() => span.value.start * rowHeight.value);
  const below = computed(() => (rows.value.length - span.value.end) * rowHeight.value);

  // Each row keeps its table line while the window moves: a line handed to another row was
  // repainted only in part by WebKit, showing pieces of the old texts.
  const lineKeys = new WeakMap<object, number>();
  let nextLineKey = 0;
  function lineKey(row: Thing): string {
    const plain = toRaw(row);
    let key = lineKeys.get(plain);
    if (key === undefined) lineKeys.set(plain, (key = nextLineKey++));
    return String(key);
  }

  // A row's inputs that leave the table take the focus with them, and no blur tells of it:
  // its edit ends here, keeping what was typed.
  watch(windowRows, (after, before) => {
    for (const row of leftRows(before, after)) if (row.isEdit) liveRow(row).isEdit = false;
  });

  function scrolled(top: number) {
    scrollTop.value = top;
  }
  function measured({ view, line }: { view: number; line: number }) {
    if (view > 0) viewHeight.value = view;
    if (line > 0) rowHeight.value = line;
  }
  return { windowRows, above, below, lineKey, scrolled, measured };
}
