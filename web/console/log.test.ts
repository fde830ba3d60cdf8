import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);
vi.mock("../protocol/ymodem", async () => (await import("../testing/ymodemRecorder")).ymodemRecorder);

import { appendLogRow, formatTimeOfDay, logRows } from "./log";
import { onSerialportRead, sendCommand } from "./console";
import { receiveMode } from "../state/pageFlags";
import { resetConsole } from "../testing/consoleReset";
import { numberedDetail as detailOf, numberedDetails as details, numberedFrames as numbered } from "../testing/numberedFrames";

beforeEach(resetConsole);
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
      ["rx", detailOf(0)],
      ["rx", detailOf(1)],
      ["tx", "hello"],
      ["rx", detailOf(2)],
      ["收", "EOT"],
      ["rx", detailOf(3)],
    ]);
  });

  it("drops the oldest rows as a burst pushes new ones past 50", () => {
    for (let i = 0; i < 40; i++) appendLogRow("tx", "00", "old " + i);
    onSerialportRead(numbered(0, 20));
    expect(logRows.value).toHaveLength(50);
    expect(logRows.value.map((r) => r.detail)).toEqual([...Array.from({ length: 30 }, (_, i) => "old " + (i + 10)), ...details(0, 20)]);
  });
});
