import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  attachConsole,
  consoleLog,
  detachConsole,
  logLines,
  onSerialportRead,
  receiveFrame,
  sentHex,
  uartSends,
} from "../testing/consoleSupport";
import { logRows } from "../console/log";
import { receiveMode } from "../state/pageFlags";
import { mcu_ota_auto, mcu_version } from "../state/projectState";
import { bytesToHex } from "./bytes";
import { exitYmodemMode } from "./firmware";
import { ascii, openProject } from "../testing/pageState";
import { EOT, SOH, STX, ymodemReceiverState } from "./ymodem";

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);
vi.mock("../state/toast", () => ({ errorToast: vi.fn(), successToast: vi.fn() }));

beforeEach(attachConsole);
afterEach(detachConsole);

// A block as a sender makes it; the CRC bytes are arbitrary, the receiver does not read them.
function block(first: number, number: number, data: number[] = []): number[] {
  const size = first === SOH ? 128 : 1024;
  return [first, number, 0xff - number, ...data, ...Array(size - data.length).fill(0x1a), 0xab, 0xcd];
}
const headerData = (name: string, length: string) => [...ascii(name), 0, ...ascii(length), 0, ...Array(60).fill(0)];
const startBlock = (name: string, length = "2048") => block(SOH, 0, headerData(name, length).slice(0, 128));
const endBlock = () => block(SOH, 0, Array(128).fill(0));

// Every byte its own read event unless told otherwise.
function feed(bytes: number[], chunk = 1): void {
  for (let i = 0; i < bytes.length; i += chunk) onSerialportRead(bytes.slice(i, i + chunk));
}
const wait = (ms: number) => vi.advanceTimersByTime(ms);
const enterYmodem = () => receiveFrame(0x34, [0x00]);
const details = () => logRows.value.filter((row) => row.io === "收").map((row) => row.detail);
const spaced = (bytes: number[]) => bytesToHex(bytes).replace(/(..)/g, "$1 ");

function runTransfer(name: string, dataBlocks: number[][]): void {
  feed(startBlock(name), 133);
  wait(300);
  for (const b of dataBlocks) {
    feed(b, b.length);
    wait(300);
  }
  feed([EOT, EOT]);
  wait(300);
  feed(endBlock(), 133);
  wait(300);
}

describe("a whole transfer", () => {
  it("logs each part and answers it at once or 300 ms later, then hands the line back", () => {
    enterYmodem();
    expect(receiveMode.value).toBe("ymodem");
    feed([0x43, 0x18]); // between blocks anything else is dropped
    feed(startBlock("app_v2.bin"));
    wait(300);
    feed(block(STX, 1, Array(1024).fill(0x5a)));
    wait(299);
    expect(logLines().at(-1)).toBe("00:00:300 收 02 01 fe… | Ymodem (STX) 第 01 包");
    wait(1);
    feed([...block(STX, 2), ...block(STX, 3)], 700);
    wait(300);
    feed([EOT, 0x00, EOT]);
    wait(300);
    feed(endBlock());
    expect(receiveMode.value).toBe("qel");
    wait(3000);
    expect(logLines()).toEqual([
      "00:00:000 rx c0 34 00 00 d0 | wifi模组 进入 Ymodem 模式成功",
      "00:00:000 收 01 00 ff… | Ymodem (SOH) 起始包. 文件名: app_v2.bin 文件长度: 2048",
      "00:00:000 tx 06 | ACK",
      "00:00:300 tx 43 | C",
      "00:00:300 收 02 01 fe… | Ymodem (STX) 第 01 包",
      "00:00:600 tx 06 | ACK",
      "00:00:600 收 02 02 fd… | Ymodem (STX) 第 02 包",
      "00:00:600 收 02 03 fc… | Ymodem (STX) 第 03 包",
      "00:00:900 tx 06 | ACK",
      "00:00:900 tx 06 | ACK",
      "00:00:900 收 04 | EOT",
      "00:00:900 tx 15 | NAK",
      "00:00:900 收 04 | EOT",
      "00:00:900 tx 06 | ACK",
      "00:01:200 tx 43 | C",
      "00:01:200 收 01 00 ff… | Ymodem (SOH) 结束包",
      "00:01:500 tx 06 | ACK",
    ]);
    expect(logRows.value[1].raw).toBe(spaced(startBlock("app_v2.bin")));
    expect(logRows.value[4].raw).toBe(spaced(block(STX, 1, Array(1024).fill(0x5a))));
    expect(sentHex()).toEqual(["06", "43", "06", "06", "06", "15", "06", "43", "06"]);
    expect(consoleLog.mock.calls.filter(([text]) => String(text).startsWith("y_state"))).toEqual([["y_state = 2, 0"], ["y_state = 2, 4"]]);
    expect(ymodemReceiverState()).toMatchObject({ y_state: 0, ymodemFileName: "" });
    expect(mcu_version.value).toBe("");
  });

  it("takes 128-byte block 256 as block 00 and answers it with ACK alone", () => {
    enterYmodem();
    const blocks = Array.from({ length: 256 }, (_, i) => block(SOH, (i + 1) & 0xff));
    feed(startBlock("fw.bin"), 133);
    wait(300);
    for (const b of blocks) {
      feed(b, 133);
      wait(300);
    }
    expect(logLines().slice(-4)).toEqual([
      "01:16:500 收 01 ff 00… | Ymodem (SOH) 第 ff 包",
      "01:16:800 tx 06 | ACK",
      "01:16:800 收 01 00 ff… | Ymodem (SOH) 第 00 包",
      "01:17:100 tx 06 | ACK",
    ]);
    expect(uartSends.flat()).toEqual([0x06, 0x43, ...Array(256).fill(0x06)]);
  });

  it("takes a header in a 1029-byte block as data block 00", () => {
    enterYmodem();
    feed(block(STX, 0, headerData("fw.bin", "99")), 1029);
    wait(1000);
    expect(logLines()).toEqual([
      "00:00:000 rx c0 34 00 00 d0 | wifi模组 进入 Ymodem 模式成功",
      "00:00:000 收 02 00 ff… | Ymodem (STX) 第 00 包",
      "00:00:300 tx 06 | ACK",
    ]);
    expect(ymodemReceiverState().ymodemFileName).toBe("");
    feed(startBlock("fw.bin"), 133);
    expect(details().at(-1)).toBe("Ymodem (SOH) 起始包. 文件名: fw.bin 文件长度: 2048");
  });
});

describe("the start block", () => {
  const n61 = "n".repeat(61);
  it.each([
    [
      "an empty name, so the next block 00 starts again",
      [0, ...ascii("123"), 0],
      "",
      "123",
      "Ymodem (SOH) 起始包. 文件名: x.bin 文件长度: 2048",
    ],
    ["a name cut to 61 bytes, the 62nd skipped", [...ascii(n61 + "X4096"), 0], n61, "4096", "Ymodem (SOH) 第 00 包"],
    ["a length cut at byte 99", [...ascii("f"), 0, ...ascii("1".repeat(120))], "f", "1".repeat(95), "Ymodem (SOH) 第 00 包"],
  ])("%s", (_, data, name, length, next) => {
    enterYmodem();
    feed(block(SOH, 0, data), 133);
    expect(details()).toEqual([`Ymodem (SOH) 起始包. 文件名: ${name} 文件长度: ${length}`]);
    expect(ymodemReceiverState().ymodemFileName).toBe(name);
    feed(startBlock("x.bin"), 133);
    expect(details()[1]).toBe(next);
  });
});

describe("one transfer after another", () => {
  it("handles a second transfer like the first", () => {
    enterYmodem();
    runTransfer("a.bin", [block(STX, 1)]);
    const first = logLines().map((line) => line.slice(10));
    logRows.value = [];
    enterYmodem();
    runTransfer("a.bin", [block(STX, 1)]);
    expect(logLines().map((line) => line.slice(10))).toEqual(first);
  });

  it("starts clean when Ymodem mode is entered again after a transfer stopped midway", () => {
    enterYmodem();
    feed(startBlock("a.bin"), 133);
    feed(block(STX, 1).slice(0, 500), 500);
    wait(1000);
    exitYmodemMode();
    enterYmodem();
    uartSends.length = 0;
    feed(startBlock("b.bin"), 133);
    wait(300);
    expect(details().at(-1)).toBe("Ymodem (SOH) 起始包. 文件名: b.bin 文件长度: 2048");
    expect(sentHex()).toEqual(["06", "43"]);
  });

  it("keeps feeding the receiver with the rest of the event that carried the end block", () => {
    enterYmodem();
    feed(startBlock("a.bin"), 133);
    feed([EOT, EOT]);
    onSerialportRead([...endBlock(), 0xc0, 0x02, 0x00, 0x00, 0xd0]);
    expect(receiveMode.value).toBe("qel");
    expect(logRows.value.filter((row) => row.io === "rx")).toHaveLength(1);
  });
});

describe("the end block with mcu_ota_auto Y", () => {
  it.each([
    ["linkkit", "app_v2.bin"],
    ["zub", "app_v2.bin"],
    ["aws", "1.0.0"],
    ["andlink", "1.0.0"],
  ])("in a %s project restarts the module 2000 ms later; mcu_version becomes %s", (cloud, version) => {
    openProject(cloud, "json");
    mcu_ota_auto.value = "Y";
    mcu_version.value = "1.0.0";
    enterYmodem();
    wait(500);
    feed(startBlock("app_v2.bin"), 133);
    feed([EOT, EOT]);
    wait(300);
    feed(endBlock(), 133);
    expect(mcu_version.value).toBe(version);
    wait(1999);
    expect(sentHex().at(-1)).toBe("06");
    wait(1);
    expect(logLines().at(-1)).toBe("00:02:800 tx c0 02 00 00 d0 | mcu 升级成功， 重启 wifi 模组");
    expect(sentHex()).toEqual(["43", "06", "15", "06", "43", "43", "06", "c0 02 00 00 d0"]);
  });
});
