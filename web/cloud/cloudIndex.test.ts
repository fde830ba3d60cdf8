import { describe, expect, it } from "vitest";
import { mount } from "@vue/test-utils";
import type { Component } from "vue";
import CommCmd from "../protocol/views/CommCmd.vue";
import ProvisionRow from "../protocol/views/ProvisionRow.vue";
import LinkkitIndex from "./linkkit/Index.vue";
import AndlinkIndex from "./andlink/Index.vue";
import ZubIndex from "./zub/Index.vue";
import JoylinkIndex from "./joylink/Index.vue";
import AwsIndex from "./aws/Index.vue";

describe("the cloud start views", () => {
  it.each<[string, Component, string[], string]>([
    ["linkkit", LinkkitIndex, ["oneKey", "hotspot", "ble", "stop", "unbind"], "LinkKey"],
    ["andlink", AndlinkIndex, ["hotspot", "ble", "stop", "unbind"], "AndLinkKey"],
    ["zub", ZubIndex, ["ble", "stop"], "ZubKey"],
    ["joylink", JoylinkIndex, ["hotspot", "ble", "stop", "unbind"], "JoyLinkKey"],
    ["aws", AwsIndex, ["ble", "stop", "unbind"], "AwsKey"],
  ])("%s: common commands, 配网, its provisioning buttons, 配置, its editor", (_, view, buttons, editor) => {
    const w = mount(view);
    expect(w.findComponent(CommCmd).exists()).toBe(true);
    expect(w.findAll(".el-divider").map((d) => d.text())).toEqual(["配网", "配置"]);
    expect(w.findComponent(ProvisionRow).props("buttons")).toEqual(buttons);
    expect(w.findComponent({ name: editor }).exists()).toBe(true);
    const order = [...w.element.children].map((el) => el.className.split(" ")[0]);
    expect(order.at(-1)).toBe("app-key-editor");
  });
});
