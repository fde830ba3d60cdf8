import { beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { controlSettingsVisible } from "../state/pageFlags";
import { ctl_auto_fill, ctl_auto_reply, ctl_endian_mode } from "../state/projectState";
import { hostCalls, resetCloudState, storeCalls } from "../testing/cloudSupport";
import { waitFor } from "../testing/isolation";
import { openControlSettings } from "./controlSettings";
import DialogCtl from "./DialogCtl.vue";

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);

let w: VueWrapper;
async function open(dateFormat: string) {
  resetCloudState("linkkit", dateFormat);
  w = mount(DialogCtl, { attachTo: document.body, global: { stubs: { transition: false } } });
  openControlSettings();
  await flushPromises();
}
const labels = () => w.findAll(".app-control-row .mx-1").map((l) => l.text());
const radios = (row: string) => w.findAll(`.${row} .el-radio`).map((r) => r.text());
const button = (label: string) => w.findAll("button").find((b) => b.text() === label)!;

beforeEach(() => resetCloudState());
describe("the control settings", () => {
  it("shows the byte-order row only for raw projects", async () => {
    await open("raw");
    expect(labels()).toEqual(["控制指令是否自动回复", "控制指令是否自动填充", "控制指令是小端或大端"]);
    expect([radios("app-auto-reply"), radios("app-auto-fill"), radios("app-endian")]).toEqual([
      ["Y", "N"],
      ["Y", "N"],
      ["小端", "大端"],
    ]);
    w.unmount();
    await open("json");
    expect(labels()).toEqual(["控制指令是否自动回复", "控制指令是否自动填充"]);
  });

  it("a choice takes effect in the page at once and stays when the dialog is closed, unstored", async () => {
    await open("raw");
    await w.find(".app-auto-reply .el-radio:nth-child(2) input").setValue(true);
    await w.find(".app-endian .el-radio:nth-child(2) input").setValue(true);
    expect([ctl_auto_reply.value, ctl_endian_mode.value]).toEqual(["N", "bigEndian"]);
    await w.find(".el-dialog__headerbtn").trigger("click");
    await waitFor(() => expect(controlSettingsVisible.value).toBe(false));
    expect([ctl_auto_reply.value, ctl_endian_mode.value]).toEqual(["N", "bigEndian"]);
    await flushPromises();
    expect(hostCalls).toEqual([]);
  });

  it("恢复 sets the defaults, even the hidden byte order, without storing or closing; 保存 closes and stores the three", async () => {
    await open("json");
    ctl_auto_reply.value = "N";
    ctl_auto_fill.value = "N";
    ctl_endian_mode.value = "bigEndian";
    await button("恢复").trigger("click");
    expect([ctl_auto_reply.value, ctl_auto_fill.value, ctl_endian_mode.value]).toEqual(["Y", "Y", "littleEndian"]);
    expect(controlSettingsVisible.value).toBe(true);
    await flushPromises();
    expect(hostCalls).toEqual([]);

    await button("保存").trigger("click");
    expect(controlSettingsVisible.value).toBe(false);
    await flushPromises();
    const sets = hostCalls.filter((c) => c.cmd === "plugin:store|set").map((c) => [c.args.key, c.args.value]);
    expect(sets).toEqual([
      ["ctl_auto_reply", "Y"],
      ["ctl_auto_fill", "Y"],
      ["ctl_endian_mode", "littleEndian"],
    ]);
    expect(storeCalls().filter(([op]) => op === "save")).toHaveLength(3);
  });
});
