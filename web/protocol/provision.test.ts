import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mount } from "@vue/test-utils";
import { nextTick } from "vue";
import TestIndex from "./views/TestIndex.vue";
import ProvisionRow from "./views/ProvisionRow.vue";
import { provisionTimeout } from "./provision";
import { attachConsole, detachConsole, logLines, sentHex } from "../testing/consoleSupport";
import { portOpen } from "../console/console";
import { errorToast } from "../state/toast";

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);
vi.mock("../state/toast", () => ({ errorToast: vi.fn(), successToast: vi.fn() }));

beforeEach(() => {
  attachConsole();
  provisionTimeout.value = 0;
  vi.mocked(errorToast).mockClear();
});
afterEach(detachConsole);

function buttonsOf(wrapper: ReturnType<typeof mount>) {
  return wrapper.findAll("button");
}
async function click(wrapper: ReturnType<typeof mount>, label: string) {
  const button = buttonsOf(wrapper).find((b) => b.text() === label);
  if (!button) throw new Error(`no button ${label}`);
  await button.trigger("click");
}
async function typeTimeout(wrapper: ReturnType<typeof mount>, text: string) {
  await wrapper.find("input[type=number]").setValue(text);
}

describe("the generic view", () => {
  it("shows the eight common commands, the divider and the five provisioning buttons in order", () => {
    const wrapper = mount(TestIndex);
    expect(buttonsOf(wrapper).map((b) => b.text())).toEqual([
      "重启",
      "恢复出厂设置1",
      "恢复出厂设置2",
      "查询Wi-Fi状态",
      "查询Cloud状态",
      "查询固件版本",
      "查询UTC时间 Str",
      "查询UTC时间 Hex",
      "一键配网",
      "热点配网",
      "蓝牙配网",
      "停止配网",
      "解绑",
    ]);
    expect(wrapper.find(".el-divider").text()).toBe("配网");
    const input = wrapper.find("input[type=number]");
    expect(input.attributes("min")).toBe("0");
    expect(wrapper.find(".el-input-group__prepend").text()).toBe("超时(s)");
  });

  it.each([
    ["重启", "c0 02 00 00 d0", "重启模组"],
    ["恢复出厂设置1", "c0 03 01 07 d0", "恢复出厂设置"],
    ["恢复出厂设置2", "c0 03 02 0e d0", "恢复出厂设置"],
    ["查询Wi-Fi状态", "c0 12 00 00 d0", "查询 WiFi 状态"],
    ["查询Cloud状态", "c0 22 00 00 d0", "查询 Cloud 状态"],
    ["查询固件版本", "c0 07 00 00 d0", "查询固件版本"],
    ["查询UTC时间 Str", "c0 24 00 00 d0", "查询 Str 格式的 UTC"],
    ["查询UTC时间 Hex", "c0 24 01 07 d0", "查询 Hex 格式的 UTC"],
  ])("%s sends %s at once with the detail %s", async (label, wire, detail) => {
    await click(mount(TestIndex), label);
    expect(sentHex()).toEqual([wire]);
    expect(logLines()).toEqual([`00:00:000 tx ${wire} | ${detail}`]);
  });

  it.each([
    [undefined, "一键配网", "c0 13 00 01 00 00 6b d0", "一键配网,超时时间:0"],
    ["60", "一键配网", "c0 13 00 01 3c 00 6e d0", "一键配网,超时时间:60"],
    ["300", "蓝牙配网", "c0 13 00 03 2c 01 e8 d0", "蓝牙配网,超时时间:300"],
    ["70000", "热点配网", "c0 13 00 02 70 11 03 d0", "热点配网,超时时间:70000"],
    ["-1", "一键配网", "c0 13 00 01 ff ff 4f d0", "一键配网,超时时间:-1"],
    ["1.5", "蓝牙配网", "c0 13 00 03 01 00 a8 d0", "蓝牙配网,超时时间:1"],
    ["1e3", "热点配网", "c0 13 00 02 e8 03 34 d0", "热点配网,超时时间:1"],
    ["", "一键配网", "c0 13 00 01 00 00 6b d0", "一键配网,超时时间:0"],
    ["60", "停止配网", "c0 13 00 ff 00 00 2b d0", "停止配网"],
    ["60", "解绑", "c0 23 00 00 d0", "解绑"],
  ])("time-out %j, %s sends %s with the detail %s", async (timeout, label, wire, detail) => {
    const wrapper = mount(TestIndex);
    if (timeout !== undefined) await typeTimeout(wrapper, timeout);
    await click(wrapper, label);
    expect(sentHex()).toEqual([wire]);
    expect(logLines()).toEqual([`00:00:000 tx ${wire} | ${detail}`]);
  });

  it("sends nothing and shows the console's toast while the port is closed", async () => {
    portOpen.value = false;
    const wrapper = mount(TestIndex);
    await click(wrapper, "重启");
    await click(wrapper, "一键配网");
    expect(sentHex()).toEqual([]);
    expect(logLines()).toEqual([]);
    expect(vi.mocked(errorToast).mock.calls).toEqual([["串口没有打开"], ["串口没有打开"]]);
  });
});

describe("the provisioning row", () => {
  it("carries the buttons a view names, always in the fixed order", () => {
    const wrapper = mount(ProvisionRow, { props: { buttons: ["unbind", "ble", "oneKey"] } });
    expect(buttonsOf(wrapper).map((b) => b.text())).toEqual(["一键配网", "蓝牙配网", "解绑"]);
  });

  it("shares one time-out between every row on the page", async () => {
    const generic = mount(TestIndex);
    const cloudRow = mount(ProvisionRow, { props: { buttons: ["oneKey", "stop"] } });
    await typeTimeout(generic, "60");
    await nextTick();
    expect((cloudRow.find("input").element as HTMLInputElement).value).toBe("60");
    await click(cloudRow, "一键配网");
    expect(sentHex()).toEqual(["c0 13 00 01 3c 00 6e d0"]);
  });
});
