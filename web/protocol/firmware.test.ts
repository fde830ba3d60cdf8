import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mount } from "@vue/test-utils";
import { attachConsole, detachConsole, logLines, receiveFrame, sentHex } from "../testing/consoleSupport";
import { handleImc } from "./dispatcher";
import { h, openProject, ascii } from "../testing/pageState";
import McuOta from "./views/McuOta.vue";
import { receiveMode } from "../state/pageFlags";
import { firmware_trans_type, mcu_ota_auto, mcu_version, ymodem_buffer_size } from "../state/projectState";
import { saveMcuOtaSettings } from "../state/projectStore";
import { errorToast } from "../state/toast";

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);
vi.mock("../state/toast", () => ({ errorToast: vi.fn(), successToast: vi.fn() }));
vi.mock("../state/projectStore", () => ({ saveMcuOtaSettings: vi.fn() }));

beforeEach(() => {
  attachConsole();
  vi.mocked(errorToast).mockClear();
  vi.mocked(saveMcuOtaSettings).mockClear();
});
afterEach(detachConsole);

const wait = (ms: number) => vi.advanceTimersByTime(ms);
const toasts = () => vi.mocked(errorToast).mock.calls.map(([text]) => text);

describe("the firmware handlers explain their frames", () => {
  it.each([
    [0x31, "", "获取mcu的版本号"],
    [0x31, "01 02", "获取mcu的版本号"],
    [0x32, "00", "mcu 版本设置成功"],
    [0x32, "01", "mcu 版本设置失败"],
    [0x32, "02", ""],
    [0x32, "", ""],
    [0x34, "01", "wifi模组 进入 Ymodem 模式失败"],
    [0x34, "05", ""],
    [0x34, "", ""],
    [0x35, "00", "没有mcu固件"],
    [0x35, "00 31", "没有mcu固件"],
    [0x35, "76 31 2e 32", "存在mcu固件: v1.2"],
    [0x35, "", "存在mcu固件: "],
    [0x36, "31 2e 30", "wifi开始升级固件, 请勿重启或断电... ; 1.0"],
    [0x36, "", "wifi开始升级固件, 请勿重启或断电... ; "],
    [0x37, "61 62", "mcu固件下载完成, 请开始传输... ; ab"],
    [0x37, "", "mcu固件下载完成, 请开始传输... ; "],
    [0x38, "48 54 54 50", "mcu固件传输通知, 请选择传输方式 ; HTTP"],
    [0x38, "", "mcu固件传输通知, 请选择传输方式 ; "],
    [0x39, "00 10 00 00 00 04 00 00 00 04 aa bb", "接收到http传输的数据; Total : 4096; Offset : 1024; Size : 1024"],
    [0x39, "ff ff ff ff 00 00 00 00 01 00", "接收到http传输的数据; Total : 4294967295; Offset : 0; Size : 1"],
    // A short header shows the fields it holds whole.
    [0x39, "00 10 00 00 00 04 00", "接收到http传输的数据; Total : 4096"],
    [0x39, "00 10 00 00 00 04 00 00 00", "接收到http传输的数据; Total : 4096; Offset : 1024"],
    [0x39, "", "接收到http传输的数据"],
  ])("type %i with payload [%s] gives %j", (type, payload, detail) => {
    expect(handleImc(type, h(payload))).toBe(detail);
    expect(receiveMode.value).toBe("qel");
  });
});

describe("the automatic steps", () => {
  it.each(["Y", "N"])("answers the version query 100 ms later with mcu_ota_auto %s", (auto) => {
    mcu_ota_auto.value = auto;
    mcu_version.value = "1.0.0";
    receiveFrame(0x31);
    wait(99);
    expect(sentHex()).toEqual([]);
    wait(1);
    expect(logLines()).toEqual([
      "00:00:000 rx c0 31 00 d0 | 获取mcu的版本号",
      "00:00:100 tx c0 32 31 2e 30 2e 30 37 d0 | 设置 mcu 版本 : 1.0.0",
    ]);
  });

  it("sends the version held when the timer fires", () => {
    mcu_version.value = "1.0.0";
    receiveFrame(0x31);
    mcu_version.value = "2.0";
    wait(100);
    expect(logLines().at(-1)).toBe("00:00:100 tx c0 32 32 2e 30 df d0 | 设置 mcu 版本 : 2.0");
  });

  it("shows a toast at once and sends nothing while no version is set", () => {
    receiveFrame(0x31);
    expect(toasts()).toEqual(["mcu的版本号没有设置"]);
    mcu_version.value = "1.0.0";
    wait(1000);
    expect(sentHex()).toEqual([]);
  });

  it.each(["Y", "N"])("acknowledges every chunk 100 ms later with mcu_ota_auto %s, a short one too", (auto) => {
    mcu_ota_auto.value = auto;
    receiveFrame(0x39, h("00 10 00 00 00 04 00 00 00 04 01 02"));
    receiveFrame(0x39, h("01 02"));
    wait(100);
    expect(logLines()).toEqual([
      "00:00:000 rx c0 39 00 10 00 00 00 04 00 00 00 04 01 02 32 d0 | 接收到http传输的数据; Total : 4096; Offset : 1024; Size : 1024",
      "00:00:000 rx c0 39 01 02 1b d0 | 接收到http传输的数据",
      "00:00:100 tx c0 39 00 00 d0 | 成功, 可以接收下一包",
      "00:00:100 tx c0 39 00 00 d0 | 成功, 可以接收下一包",
    ]);
  });

  it.each([
    ["1024", "c0 34 01 07 d0", "请求固件升级, Ymodem 模式: 1024 字节"],
    ["128", "c0 34 00 00 d0", "请求固件升级, Ymodem 模式: 128 字节"],
  ])("requests the transfer 500 ms after the download notice, block size %s", (size, wire, detail) => {
    mcu_ota_auto.value = "Y";
    receiveFrame(0x37, ascii("ok"));
    ymodem_buffer_size.value = size;
    wait(499);
    expect(sentHex()).toEqual([]);
    wait(1);
    expect(logLines().at(-1)).toBe(`00:00:500 tx ${wire} | ${detail}`);
  });

  it.each([
    ["HTTP", "c0 38 01 07 d0"],
    ["Ymodem", "c0 38 00 00 d0"],
    ["http", "c0 38 00 00 d0"],
  ])("answers the method question 500 ms later with %s", (type, wire) => {
    mcu_ota_auto.value = "Y";
    receiveFrame(0x38);
    firmware_trans_type.value = type;
    wait(500);
    expect(logLines().at(-1)).toBe(`00:00:500 tx ${wire} | 设置 mcu 固件传输类型 : ${type}`);
  });

  it("enters Ymodem mode at once on the module's confirmation and asks for the file 500 ms later", () => {
    mcu_ota_auto.value = "Y";
    receiveFrame(0x34, [0x00]);
    expect(receiveMode.value).toBe("ymodem");
    wait(500);
    expect(logLines()).toEqual(["00:00:000 rx c0 34 00 00 d0 | wifi模组 进入 Ymodem 模式成功", "00:00:500 tx 43 | C"]);
  });

  it("takes none of the switched steps with mcu_ota_auto N, but still enters Ymodem mode", () => {
    receiveFrame(0x37);
    receiveFrame(0x38);
    receiveFrame(0x34, [0x00]);
    wait(5000);
    expect(sentHex()).toEqual([]);
    expect(receiveMode.value).toBe("ymodem");
  });

  it("answers each of two notices within one delay", () => {
    mcu_ota_auto.value = "Y";
    receiveFrame(0x37);
    wait(200);
    receiveFrame(0x37);
    wait(500);
    expect(
      logLines()
        .filter((line) => line.includes(" tx "))
        .map((line) => line.slice(0, 9)),
    ).toEqual(["00:00:500", "00:00:700"]);
  });
});

describe("the firmware view", () => {
  const labels = (wrapper: ReturnType<typeof mount>) => wrapper.findAll("button").map((b) => b.text());
  const click = async (wrapper: ReturnType<typeof mount>, label: string) =>
    wrapper
      .findAll("button")
      .find((b) => b.text() === label)!
      .trigger("click");

  it.each([
    ["zub", ["mcu 版本号", "固件传输类型", "Ymodem 传输字节大小", "MCU OTA 是否自动完成"]],
    ["linkkit", ["mcu 版本号", "Ymodem 传输字节大小", "MCU OTA 是否自动完成"]],
  ])("in a %s project shows the settings %j, then the buttons", (cloud, settings) => {
    openProject(cloud, "json");
    const wrapper = mount(McuOta);
    expect(wrapper.findAll(".el-divider").map((d) => d.text())).toEqual(["设置", "指令"]);
    expect(wrapper.findAll(".mx-1").map((t) => t.text())).toEqual(settings);
    expect(labels(wrapper)).toEqual([
      "恢复",
      "保存",
      "设置 mcu 版本",
      "查询是否有 mcu 的备份固件",
      "请求固件升级",
      "开始Ymodem协议传输固件",
      "退出Ymodem模式",
    ]);
    expect(wrapper.find("input").attributes("maxlength")).toBe("32");
  });

  it("edits the settings in memory; 恢复 restores all but the version, 保存 stores them", async () => {
    openProject("zub", "json");
    const wrapper = mount(McuOta);
    await wrapper.find("input").setValue("1.2.3");
    for (const value of ["HTTP", "128", "Y"]) await wrapper.find(`input[value="${value}"]`).setValue(true);
    expect([mcu_version.value, firmware_trans_type.value, ymodem_buffer_size.value, mcu_ota_auto.value]).toEqual([
      "1.2.3",
      "HTTP",
      "128",
      "Y",
    ]);
    await click(wrapper, "恢复");
    expect([mcu_version.value, firmware_trans_type.value, ymodem_buffer_size.value, mcu_ota_auto.value]).toEqual([
      "1.2.3",
      "Ymodem",
      "1024",
      "N",
    ]);
    expect(saveMcuOtaSettings).not.toHaveBeenCalled();
    await click(wrapper, "保存");
    expect(saveMcuOtaSettings).toHaveBeenCalledTimes(1);
  });

  it("sends each step by hand at once", async () => {
    const wrapper = mount(McuOta);
    await click(wrapper, "设置 mcu 版本");
    expect(toasts()).toEqual(["mcu的版本号没有设置"]);
    mcu_version.value = "1.0.0";
    ymodem_buffer_size.value = "128";
    for (const label of ["设置 mcu 版本", "查询是否有 mcu 的备份固件", "请求固件升级", "开始Ymodem协议传输固件"]) {
      await click(wrapper, label);
    }
    expect(logLines()).toEqual([
      "00:00:000 tx c0 32 31 2e 30 2e 30 37 d0 | 设置 mcu 版本 : 1.0.0",
      "00:00:000 tx c0 35 00 00 d0 | 设置 mcu ota 固件版本信息",
      "00:00:000 tx c0 34 00 00 d0 | 请求固件升级, Ymodem 模式: 128 字节",
      "00:00:000 tx 43 | C",
    ]);
    receiveMode.value = "ymodem";
    await click(wrapper, "退出Ymodem模式");
    expect(receiveMode.value).toBe("qel");
    expect(sentHex()).toHaveLength(4);
  });
});
