import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextTick, watch } from "vue";

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);

import { bindLogTable, LOG_REFRESH_MAX_MS, SCROLL_END, SEND_CLEARANCE_MS, shownLogRows, VIEW_GROWTH } from "./logView";
import { clearLog, logRows, MAX_LOG_ROWS } from "./log";
import { onSerialportRead, sendCommand } from "./console";
import { commandFrame } from "../protocol/frame";
import { sendLater } from "../protocol/sendHook";
import { host } from "../testing/fakeHost";
import { resetConsole } from "../testing/consoleReset";
import { numberedDetail as detailOf, numberedDetails as details, numberedFrames as numbered } from "../testing/numberedFrames";

const spaced = (bytes: number[]) => bytes.map((b) => b.toString(16).padStart(2, "0") + " ").join("");
const sends = () => host.current.uartSends;

beforeEach(resetConsole);
afterEach(() => {
  // Timed sends left waiting would count as due in the next test.
  if (vi.isFakeTimers()) vi.runOnlyPendingTimers();
  bindLogTable(null);
});

describe("the log under a full line", () => {
  // The view after a quiet spell, with a table watched for scrolls: one scroll per render.
  async function quietView() {
    vi.useFakeTimers();
    clearLog();
    await nextTick();
    vi.advanceTimersByTime(10_000);
    const table = { setScrollTop: vi.fn() };
    bindLogTable(table);
    let lists = 0;
    const stop = watch(shownLogRows, () => lists++, { flush: "sync" });
    return { table, lists: () => lists, stop };
  }
  afterEach(() => clearLog());

  // Lets the view's growth run: each step is a task of its own, rendered before the next.
  async function grown() {
    for (let i = 0; i < MAX_LOG_ROWS / VIEW_GROWTH; i++) {
      await nextTick();
      vi.advanceTimersByTime(0);
    }
    await nextTick();
  }

  it("gives one event's frames their rows in order as one list, shown newest first in steps of a few lines, each scrolled once", async () => {
    const view = await quietView();
    let modelLists = 0;
    const stopModel = watch(logRows, () => modelLists++, { flush: "sync" });
    onSerialportRead(numbered(0, 30));
    stopModel();
    expect(modelLists).toBe(1);
    expect(logRows.value.map((r) => [r.io, r.detail])).toEqual(details(0, 30).map((d) => ["rx", d]));
    const steps: string[][] = [];
    const stopSteps = watch(shownLogRows, (rows) => steps.push(rows.map((r) => r.detail ?? "")), { flush: "sync" });
    steps.push(shownLogRows.value.map((r) => r.detail ?? ""));
    await grown();
    stopSteps();
    view.stop();
    expect(steps).toEqual([details(20, 30), details(10, 30), details(0, 30)]);
    expect(shownLogRows.value).toBe(logRows.value);
    expect(view.table.setScrollTop).toHaveBeenCalledTimes(3);
    expect(view.table.setScrollTop).toHaveBeenCalledWith(SCROLL_END);
  });

  it.each([
    ["one event", [Infinity]],
    ["events of up to 1024 bytes, frames split between them", Array(59).fill(1024)],
  ])("keeps the last 50 of a burst of 10,000 frames in order: %s", async (_, sizes) => {
    const bytes = numbered(0, 10_000);
    const view = await quietView();
    let at = 0;
    for (const size of sizes) {
      onSerialportRead(bytes.slice(at, at + size));
      at += size;
    }
    onSerialportRead(bytes.slice(at));
    expect(logRows.value.map((r) => r.detail)).toEqual(details(9_950, 10_000));
    expect(logRows.value[49].raw).toBe(spaced(commandFrame([0x01], [0x27, 0x0f])));
    // Renders that cost nothing leave the view's budget whole: what one task shows is rendered
    // and scrolled once, and the view grows to the whole log in a few tasks.
    expect(view.lists()).toBeLessThanOrEqual(sizes.length + 1);
    await nextTick();
    expect(view.table.setScrollTop).toHaveBeenCalledTimes(1);
    await grown();
    view.stop();
    expect(shownLogRows.value).toBe(logRows.value);
  });

  it("adds lines to a full view without steps", async () => {
    const view = await quietView();
    onSerialportRead(numbered(0, 50));
    await grown();
    vi.advanceTimersByTime(10_000);
    onSerialportRead(numbered(50, 50));
    view.stop();
    expect(shownLogRows.value).toBe(logRows.value);
    expect(shownLogRows.value.map((r) => r.detail)).toEqual(details(50, 100));
  });

  it("keeps the view's renders to a twentieth of the time under a steady line, and catches up when it stops", async () => {
    const view = await quietView();
    const renderMs = 20;
    let renders = 0;
    // Each render, whether an event or the view's timer caused it, takes its time before its
    // microtasks run.
    const pass = async (ms: number) => {
      for (let t = 0; t < ms; t += 5) {
        vi.advanceTimersByTime(5);
        if (view.lists() > renders) {
          renders = view.lists();
          vi.advanceTimersByTime(renderMs);
          t += renderMs;
        }
        await nextTick();
      }
    };
    const events = 160;
    for (let i = 0; i < events; i++) {
      onSerialportRead(numbered(i, 1));
      await pass(25);
    }
    const elapsed = events * 25;
    expect(renders * renderMs).toBeLessThanOrEqual(100 + elapsed * 0.05 + 2 * renderMs);
    expect(renders).toBeGreaterThan(10);
    await pass(LOG_REFRESH_MAX_MS);
    view.stop();
    expect(shownLogRows.value.at(-1)?.detail).toBe(detailOf(events - 1));
  });

  it("keeps its renders clear of a send due within a render's length, and shows the rows just after it", async () => {
    const view = await quietView();
    sendLater(SEND_CLEARANCE_MS - 10, () => sendCommand([0x02], [0x01], "answer"));
    onSerialportRead(numbered(0, 1));
    expect(shownLogRows.value).toEqual([]);
    vi.advanceTimersByTime(SEND_CLEARANCE_MS - 10);
    expect(sends()).toHaveLength(1);
    expect(shownLogRows.value).toEqual([]);
    vi.advanceTimersByTime(1);
    view.stop();
    expect(shownLogRows.value.map((r) => r.io)).toEqual(["rx", "tx"]);
    // A send due later than a render takes leaves the row shown at once.
    sendLater(SEND_CLEARANCE_MS + 10, () => sendCommand([0x02], [0x01], "answer"));
    vi.advanceTimersByTime(10_000 - SEND_CLEARANCE_MS - 10);
    onSerialportRead(numbered(1, 1));
    expect(shownLogRows.value.at(-1)?.detail).toBe(detailOf(1));
    vi.advanceTimersByTime(SEND_CLEARANCE_MS + 10);
  });

  it("keeps clear of a second send due at the same moment as the first", async () => {
    const view = await quietView();
    const shownAtSecond: number[] = [];
    sendLater(SEND_CLEARANCE_MS / 2, () => sendCommand([0x02], [0x01], "first"));
    sendLater(SEND_CLEARANCE_MS / 2, () => {
      shownAtSecond.push(shownLogRows.value.length);
      sendCommand([0x02], [0x02], "second");
    });
    vi.advanceTimersByTime(SEND_CLEARANCE_MS / 2 + 1);
    view.stop();
    expect(sends()).toHaveLength(2);
    expect(shownAtSecond).toEqual([0]);
    expect(shownLogRows.value.map((r) => r.detail)).toEqual(["first", "second"]);
  });

  it("waits for sends due one after another no longer than its longest refresh interval", async () => {
    const view = await quietView();
    let sending = true;
    const sendSoon = () => {
      if (sending) sendLater(SEND_CLEARANCE_MS / 2, sendSoon);
    };
    sendSoon();
    onSerialportRead(numbered(0, 1));
    vi.advanceTimersByTime(LOG_REFRESH_MAX_MS + SEND_CLEARANCE_MS);
    sending = false;
    vi.advanceTimersByTime(SEND_CLEARANCE_MS);
    view.stop();
    expect(shownLogRows.value.map((r) => r.detail)).toEqual([detailOf(0)]);
  });

  it("empties the view at once when the log is cleared", async () => {
    (await quietView()).stop();
    onSerialportRead(numbered(0, 1));
    onSerialportRead(numbered(1, 1));
    clearLog();
    expect(shownLogRows.value).toEqual([]);
    vi.advanceTimersByTime(LOG_REFRESH_MAX_MS);
    expect(shownLogRows.value).toEqual([]);
  });
});
