import { beforeEach, describe, expect, it, vi } from "vitest";

const toastTexts = vi.hoisted(() => [] as string[]);

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);
vi.mock("../state/toast", () => ({ errorToast: (text: string) => toastTexts.push(text) }));
vi.mock("../protocol/ymodem", async () => (await import("../testing/ymodemRecorder")).ymodemRecorder);

import { choosePort, onSerialportRead, portOpen, selectedPort, sendCommand, sendFrame, sendRaw, setPortOpen } from "./console";
import { logRows } from "./log";
import { receiveMode } from "../state/pageFlags";
import { currentProject, defaultProjectRecord } from "../state/projectState";
import { commandFrame } from "../protocol/frame";
import { textToBytes } from "../protocol/bytes";
import { host } from "../testing/fakeHost";
import { resetConsole } from "../testing/consoleReset";
import { waitFor } from "../testing/isolation";
import { ymodemBytes } from "../testing/ymodemRecorder";

// Each call with the log's length when it arrived: the "tx" row must come first.
const calls: { cmd: string; args: Record<string, unknown>; logLength: number }[] = [];
const answers = {
  set: (cmd: string, answer: unknown) => (host.current.answers[cmd] = () => answer),
};
const frame = (type: number, payload: number[]) => commandFrame([type], payload);
const sends = () => calls.filter((c) => c.cmd === "uart_send");

beforeEach(() => {
  calls.length = 0;
  resetConsole();
  host.current.onCall = (call) => calls.push({ ...call, logLength: logRows.value.length });
  ymodemBytes.length = 0;
  toastTexts.length = 0;
  currentProject.value = defaultProjectRecord();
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
      ["uart_open", "9600"],
      ["uart_read", undefined],
      ["uart_open", "9600"],
      ["uart_read", undefined],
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

describe("choosing a port", () => {
  it("closes the port chosen before, then names the new one, which stays closed", async () => {
    selectedPort.value = "COM3";
    choosePort("COM4");
    expect(selectedPort.value).toBe("COM4");
    await waitFor(() => expect(portOpen.value).toBe(false));
    expect(calls.map((c) => [c.cmd, c.args])).toEqual([["uart_close", { path: "COM3" }]]);
  });

  it("with none chosen before, turns the switch off after 100 ms without a host call", async () => {
    vi.useFakeTimers();
    selectedPort.value = "";
    choosePort("COM4");
    expect(selectedPort.value).toBe("COM4");
    await vi.advanceTimersByTimeAsync(100);
    expect(portOpen.value).toBe(false);
    expect(calls).toEqual([]);
  });

  it("changes nothing when the port chosen is picked again", async () => {
    choosePort("/dev/ttyS0");
    await waitFor(() => expect(calls).toEqual([]));
    expect(portOpen.value).toBe(true);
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
