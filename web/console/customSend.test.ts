import { beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount } from "@vue/test-utils";
import Custom from "./Custom.vue";
import { customExamples, sendCustom, type CustomMode } from "./customSend";
import { portOpen, selectedPort } from "./console";
import { logRows } from "./log";
import { errorToast } from "../state/toast";

vi.mock("../state/toast", () => ({ errorToast: vi.fn(), successToast: vi.fn() }));

// What reached the host's "uart_send".
let written: number[][];

beforeEach(() => {
  written = [];
  window.webkit = {
    messageHandlers: {
      qel: {
        postMessage: async (message: unknown) => {
          const { cmd, args } = message as { cmd: string; args: { value: number[] } };
          if (cmd === "uart_send") written.push(args.value);
          return JSON.stringify({ code: 0, message: "" });
        },
      },
    },
  };
  selectedPort.value = "/dev/ttyS0";
  portOpen.value = true;
  logRows.value = [];
  vi.mocked(errorToast).mockClear();
});

const frame = [0xc0, 0x01, 0x31, 0x32, 0x72, 0xd0];

describe("sendCustom", () => {
  it.each<[CustomMode, string, number[], string | undefined]>([
    ["payload", "01 31 32", frame, ""],
    ["imc", "01 31 32 72", frame, undefined],
    ["raw", "c0 01 31 32 72 d0", frame, undefined],
    ["payload", "0131\r\n\t3 2\u3000", frame, ""],
    ["imc", "c0 01 31 32 72 d0", [0xc0, 0xdb, 0xdc, 0x01, 0x31, 0x32, 0x72, 0xdb, 0xde, 0xd0], undefined],
    ["raw", "C0D0", [0xc0, 0xd0], undefined],
  ])("%s mode sends %j", async (mode, text, line, detail) => {
    sendCustom(text, mode);
    await flushPromises();
    expect(written).toEqual([line]);
    expect(logRows.value.map((r) => [r.io, r.raw, r.detail])).toEqual([
      ["tx", line.map((b) => b.toString(16).padStart(2, "0") + " ").join(""), detail],
    ]);
    expect(errorToast).not.toHaveBeenCalled();
  });

  it.each<[string, CustomMode, string, string | undefined]>([
    ["an empty text", "raw", "", undefined],
    ["blanks only", "raw", " \r\n ", "数据格式错误"],
    ["three digits", "raw", "013", "数据格式错误"],
    ["a pair that is no hex", "imc", "zz", "数据格式错误"],
    ["one byte in payload mode", "payload", "01", "串口没有打开"],
  ])("%s sends nothing", async (_, mode, text, toast) => {
    sendCustom(text, mode);
    await flushPromises();
    expect(written).toEqual([]);
    expect(logRows.value).toEqual([]);
    if (toast) expect(errorToast).toHaveBeenCalledWith(toast);
    else expect(errorToast).not.toHaveBeenCalled();
  });

  it("refuses while the port is closed", async () => {
    portOpen.value = false;
    sendCustom("01 31 32", "payload");
    await flushPromises();
    expect(written).toEqual([]);
    expect(errorToast).toHaveBeenCalledWith("串口没有打开");
  });
});

describe("Custom view", () => {
  it("follows the mode with its example, keeps the text, and starts afresh when shown again", async () => {
    expect(customExamples.payload).toBe("payload = type + payload\r\n01 31 32");
    const wrapper = mount(Custom);
    const area = () => wrapper.get("textarea");
    expect(area().attributes("placeholder")).toBe(customExamples.payload);
    expect(wrapper.findAll(".el-radio").map((r) => r.text())).toEqual(["raw", "imc", "payload"]);

    await area().setValue("c0 01 31 32 72 d0");
    await wrapper.findAll(".el-radio input")[0].setValue(true);
    expect(area().attributes("placeholder")).toBe("raw\r\nc0 01 31 32 72 d0");
    expect(area().element.value).toBe("c0 01 31 32 72 d0");
    await wrapper.findAll(".el-radio input")[1].setValue(true);
    expect(area().attributes("placeholder")).toBe("imc = type + payload + crc\r\n01 31 32 72");

    await wrapper.get(".app-custom-send").trigger("click");
    await flushPromises();
    expect(written).toEqual([[0xc0, 0xdb, 0xdc, 0x01, 0x31, 0x32, 0x72, 0xdb, 0xde, 0xd0]]);
    expect(area().element.value).toBe("c0 01 31 32 72 d0");

    wrapper.unmount();
    const again = mount(Custom);
    expect(again.get("textarea").element.value).toBe("");
    expect(again.get("textarea").attributes("placeholder")).toBe(customExamples.payload);
    expect(again.get(".el-radio.is-checked").text()).toBe("payload");
  });
});
