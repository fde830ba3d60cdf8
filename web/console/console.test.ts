import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextTick, watch } from "vue";

const ymodemBytes = vi.hoisted(() => [] as number[]);
const toastTexts = vi.hoisted(() => [] as string[]);

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);
vi.mock("../state/toast", () => ({ errorToast: (text: string) => toastTexts.push(text) }));
vi.mock("../protocol/ymodem", async () => {
  const { receiveMode } = await import("../state/pageFlags");
  return {
    ymodemReceiveByte: (byte: number) => {
      ymodemBytes.push(byte);
      if (byte === 0x04) receiveMode.value = "qel";
    },
  };
});

import {
  appendLogRow, bindLogTable, clearLog, formatTimeOfDay, LOG_REFRESH_MAX_MS, MAX_LOG_ROWS, SCROLL_END, SEND_CLEARANCE_MS, VIEW_GROWTH, shownLogRows, logRows, onSerialportRead, portOpen, selectedPort, sendCommand, sendFrame,
  sendRaw, setPortOpen,
} from "./console";
import { receiveMode } from "../state/pageFlags";
import { currentProject, defaultProjectRecord } from "../state/projectState";
import { commandFrame } from "../protocol/frame";
import { sendLater } from "../protocol/sendHook";
import { textToBytes } from "../protocol/bytes";
import { host } from "../testing/fakeHost";

// Each call with the log's length when it arrived: the "tx" row must come first.
const calls: { cmd: string; args: Record<string, unknown>; logLength: number }[] = [];
const answers = {
  set: (cmd: string, answer: unknown) => (host.current.answers[cmd] = () => answer),
};
const spaced = (bytes: number[]) => bytes.map((b) => b.toString(16).padStart(2, "0") + " ").join("");
const frame = (type: number, payload: number[]) => commandFrame([type], payload);
const sends = () => calls.filter((c) => c.cmd === "uart_send");

beforeEach(() => {
  calls.length = 0;
  host.current.reset();
  host.current.onCall = (call) => calls.push({ ...call, logLength: logRows.value.length });
  ymodemBytes.length = 0;
  toastTexts.length = 0;
  logRows.value = [];
  selectedPort.value = "/dev/ttyS0";
  portOpen.value = true;
  receiveMode.value = "qel";
  currentProject.value = defaultProjectRecord();
});
afterEach(() => {
  // Timed sends left waiting would count as due in the next test.
  if (vi.isFakeTimers()) vi.runOnlyPendingTimers();
  vi.useRealTimers();
  bindLogTable(null);
});

describe("the log", () => {
  it.each([
    [new Date(2026, 0, 1, 9, 5, 3, 7), "09:05:03:007"],
    [new Date(2026, 0, 1, 23, 59, 59, 999), "23:59:59:999"],
    [new Date(2026, 0, 1, 0, 0, 0, 5), "00:00:00:005"],
  ])("stamps %s as %s", (at, text) => {
    expect(formatTimeOfDay(at)).toBe(text);
  });

  it("keeps the newest 50 rows with a blank after every byte", () => {
    for (let i = 0; i < 51; i++) appendLogRow("rx", i.toString(16).padStart(2, "0") + "d0", String(i));
    expect(logRows.value).toHaveLength(50);
    expect(logRows.value[0].detail).toBe("1");
    expect(logRows.value[49]).toMatchObject({ io: "rx", raw: "32 d0 ", detail: "50" });
  });
});

describe("sending", () => {
  it.each([
    ["no port chosen", () => (selectedPort.value = ""), () => sendRaw([1])],
    ["the port closed", () => (portOpen.value = false), () => sendCommand([1], [0x31])],
    ["nothing to send", () => {}, () => sendFrame([])],
    ["an empty payload", () => {}, () => sendCommand([1], [])],
  ])("refuses with %s", (_, arrange, send) => {
    arrange();
    send();
    expect(toastTexts).toEqual(["串口没有打开"]);
    expect(logRows.value).toEqual([]);
    expect(calls).toEqual([]);
  });

  it.each([
    ["sendCommand", () => sendCommand([0x01], [0x31, 0x32], "hello"), "hello"],
    ["sendFrame", () => sendFrame([0x01, 0x31, 0x32, 0x72]), undefined],
    ["sendRaw", () => sendRaw([0xc0, 0x01, 0x31, 0x32, 0x72, 0xd0]), undefined],
  ])("%s puts c0 01 31 32 72 d0 on the line after its tx row", (_, send, detail) => {
    send();
    expect(logRows.value).toEqual([expect.objectContaining({ io: "tx", raw: "c0 01 31 32 72 d0 ", detail })]);
    expect(sends()).toEqual([
      { cmd: "uart_send", args: { path: "/dev/ttyS0", value: [0xc0, 0x01, 0x31, 0x32, 0x72, 0xd0] }, logLength: 1 },
    ]);
  });
  it("writes only the answer's code to the console, never the bytes sent", async () => {
    answers.set("uart_send", { code: 0, message: "写入串口 /dev/ttyS0 数据: [192, 4, 1, 123] 成功!" });
    const lines: unknown[] = [];
    const log = vi.spyOn(console, "log").mockImplementation((...a) => void lines.push(...a));
    sendCommand([0x04], [0x01, 0x7b], "key set");
    await new Promise((resolve) => setTimeout(resolve, 0));
    log.mockRestore();
    expect(lines).toEqual(["uart_send: 0"]);
  });
});

describe("opening and closing", () => {
  it("springs the switch back after 100 ms with no port chosen, without a host call", async () => {
    vi.useFakeTimers();
    selectedPort.value = "";
    await setPortOpen(1);
    vi.advanceTimersByTime(99);
    expect(portOpen.value).toBe(true);
    vi.advanceTimersByTime(1);
    expect(portOpen.value).toBe(false);
    expect(calls).toEqual([]);
  });

  it("opens at the project's speed and keeps the last one for a project without", async () => {
    currentProject.value = { ...defaultProjectRecord(), baudrate: "9600" };
    await setPortOpen(1);
    currentProject.value = { ...defaultProjectRecord(), baudrate: "" };
    await setPortOpen(1);
    expect(calls.map((c) => [c.cmd, c.args.baudRate])).toEqual([
      ["uart_open", "9600"], ["uart_read", undefined], ["uart_open", "9600"], ["uart_read", undefined],
    ]);
    expect(portOpen.value).toBe(true);
  });

  it("turns the switch off and starts no reader when opening fails", async () => {
    answers.set("uart_open", { code: -1, message: "创建串口 /dev/ttyS0 失败!" });
    await setPortOpen(1);
    expect(calls.map((c) => c.cmd)).toEqual(["uart_open"]);
    expect(portOpen.value).toBe(false);
  });

  it("turns the switch off whatever closing answers", async () => {
    answers.set("uart_close", { code: -1, message: "串口 /dev/ttyS0 未打开!" });
    await setPortOpen(0);
    expect(calls.map((c) => c.cmd)).toEqual(["uart_close"]);
    expect(portOpen.value).toBe(false);
  });
});

describe("receiving", () => {
  it("logs each frame of an event in order, and a split frame when its end arrives", () => {
    const first = frame(0x01, [0x31, 0x32]);
    const second = frame(0x02, [0x00]);
    onSerialportRead([...first, ...second.slice(0, 2)]);
    expect(logRows.value.map((r) => r.raw)).toEqual(["c0 01 31 32 72 d0 "]);
    onSerialportRead(second.slice(2));
    expect(logRows.value.map((r) => [r.io, r.raw])).toEqual([
      ["rx", "c0 01 31 32 72 d0 "],
      ["rx", "c0 02 00 00 d0 "],
    ]);
    expect(logRows.value[0].detail).toBe("test cmd: 0x3132");
  });

  it("logs a frame whose handler fails with an empty detail and decodes the rest of the event", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    onSerialportRead([...frame(0x27, [0x01, ...textToBytes("{bad")]), ...frame(0x01, [0x33])]);
    expect(error).toHaveBeenCalled();
    error.mockRestore();
    expect(logRows.value.map((r) => r.detail)).toEqual(["", "test cmd: 0x33"]);
  });

  it("reads the mode once per event", () => {
    receiveMode.value = "ymodem";
    const after = frame(0x01, [0x31]);
    onSerialportRead([0x04, ...after]);
    expect(receiveMode.value).toBe("qel");
    expect(ymodemBytes).toEqual([0x04, ...after]);
    expect(logRows.value).toEqual([]);
  });
});

describe("the log under a full line", () => {
  // Each test_cmd frame carries its number, so its row's detail tells which frame it is.
  const numbered = (from: number, count: number) => {
    const bytes: number[] = [];
    for (let i = from; i < from + count; i++) bytes.push(...frame(0x01, [i >> 8, i & 0xff]));
    return bytes;
  };
  const detailOf = (i: number) => "test cmd: 0x" + i.toString(16).padStart(4, "0");
  const details = (from: number, to: number) => Array.from({ length: to - from }, (_, k) => detailOf(from + k));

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
    expect(logRows.value[49].raw).toBe(spaced(frame(0x01, [0x27, 0x0f])));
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

  it("stamps each row with the time it was made, not the time the list is shown", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 0, 1, 9, 5, 3, 7));
    appendLogRow("tx", "01");
    vi.setSystemTime(new Date(2026, 0, 1, 9, 5, 3, 8));
    onSerialportRead(numbered(1, 1));
    expect(logRows.value.map((r) => r.date)).toEqual(["09:05:03:007", "09:05:03:008"]);
  });

  it("keeps rows logged between events in their place among the rx rows", () => {
    onSerialportRead(numbered(0, 2));
    sendCommand([0x01], [0x31, 0x32], "hello");
    onSerialportRead(numbered(2, 1));
    receiveMode.value = "ymodem";
    onSerialportRead([0x04]);
    appendLogRow("收", "04", "EOT");
    onSerialportRead(numbered(3, 1));
    expect(logRows.value.map((r) => [r.io, r.detail])).toEqual([
      ["rx", detailOf(0)], ["rx", detailOf(1)], ["tx", "hello"], ["rx", detailOf(2)], ["收", "EOT"], ["rx", detailOf(3)],
    ]);
  });

  it("drops the oldest rows as a burst pushes new ones past 50", () => {
    for (let i = 0; i < 40; i++) appendLogRow("tx", "00", "old " + i);
    onSerialportRead(numbered(0, 20));
    expect(logRows.value).toHaveLength(50);
    expect(logRows.value.map((r) => r.detail)).toEqual([
      ...Array.from({ length: 30 }, (_, i) => "old " + (i + 10)), ...details(0, 20),
    ]);
  });
});
