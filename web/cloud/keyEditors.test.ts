import { beforeEach, describe, expect, it, vi } from "vitest";
import { mount, type VueWrapper } from "@vue/test-utils";
import type { Component } from "vue";
import { keyQueryFill } from "../state/pageFlags";
import { andlinkKey, joylinkKey, linkkitKey, zubKey } from "../state/projectState";
import { handleKeyGet } from "../protocol/keyGet";
import { ascii, hostCalls, resetCloudState, sent, text } from "../testing/cloudSupport";
import { waitFor } from "../testing/isolation";
import LinkKey from "./LinkKey.vue";
import AndLinkKey from "./AndLinkKey.vue";
import ZubKey from "./ZubKey.vue";
import JoyLinkKey from "./JoyLinkKey.vue";
import AwsKey from "./AwsKey.vue";

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);

const button = (w: VueWrapper, label: string) => {
  const found = w.findAll("button").find((b) => b.text() === label);
  if (!found) throw new Error(`no button ${label}`);
  return found;
};

const fieldRows = (w: VueWrapper) =>
  w.findAll(".el-form-item").map((item) => [item.find(".el-form-item__label").text(), item.find("input").attributes("placeholder") ?? ""]);

async function type(w: VueWrapper, field: string, value: string) {
  await w.find(`.app-key-${field} input`).setValue(value);
}

beforeEach(() => resetCloudState());

describe("the five editors", () => {
  it.each<[string, Component, number, string[][], string[], string, string]>([
    [
      "LinkKey",
      LinkKey,
      1,
      [
        ["Product Key", ""],
        ["Product Secret", ""],
        ["Device Name", ""],
        ["Device Secret", ""],
        ["Product Id", ""],
        ["TimeZone", ""],
      ],
      ["保存", "查询填充", "查询", "设置"],
      "linkkit key set: ",
      "查询三元组",
    ],
    [
      "AndLinkKey",
      AndLinkKey,
      10,
      [
        ["pid", "产品ID"],
        ["ptoken", "产品验证码"],
        ["token", "平台验证码"],
        ["qlink", "无感配网, 默认关闭 (0)"],
        ["ahs", "AHSversion, 格式: 沃尼克模组型号-厂家产品型号 (KXM7710-2022)"],
        ["psmode", "powerSupplyMode, 供电方式, 如 USB/220V/battery"],
        ["dvendor", "设备制造商"],
        ["dbrand", "设备品牌"],
        ["dmodel", "设备型号"],
        ["dmanudate", "设备生产日期: yyyy-mm"],
        ["cmei", "平台入口唯一标识"],
        ["sn", "设备唯一标识 (可选)"],
      ],
      ["保存", "查询填充", "查询", "设置"],
      "andlink uuid set: ",
      "andlink uuid get",
    ],
    [
      "ZubKey",
      ZubKey,
      16,
      [
        ["Product Key", ""],
        ["Product Secret", ""],
        ["Device Name", ""],
        ["Device Secret", ""],
      ],
      ["保存", "查询填充", "查询", "设置"],
      "zub key set: ",
      "zub key get",
    ],
    [
      "JoyLinkKey",
      JoyLinkKey,
      2,
      [
        ["uuid", "系统分配的产品唯一标识码"],
        ["cid", "品类"],
        ["brand", "品牌"],
        ["softap_ssid", "AP 名称（蓝牙配网不需要）"],
        ["pub_key", "公钥"],
        ["private_key", "私钥"],
      ],
      ["保存", "查询填充", "查询", "设置"],
      "joylink uuid set: ",
      "joylink uuid get",
    ],
    [
      "AwsKey",
      AwsKey,
      0,
      [
        ["Product Key", ""],
        ["Product Id", ""],
        ["Model Id", "产品型号; 可选"],
      ],
      ["查询", "设置"],
      "aws key set: ",
      "aws key get",
    ],
  ])("%s: rows, buttons, an empty set and a query", async (_, view, cloud, fields, buttons, setDetail, getDetail) => {
    const w = mount(view);
    expect(fieldRows(w)).toEqual(fields);
    expect(w.findAll(".button-drawer-footer button").map((b) => b.text())).toEqual(buttons);
    expect(button(w, "设置").classes()).toContain("el-button--primary");

    await button(w, "设置").trigger("click");
    await button(w, "查询").trigger("click");
    expect(sent).toEqual([
      { typeBytes: [0x04], payload: [cloud, ...ascii("{}")], detail: setDetail + "{}" },
      { typeBytes: [0x05], payload: [cloud], detail: getDetail },
    ]);
  });

  it("sends the filled fields in editor order, escaped, and the log shows the same text", async () => {
    const w = mount(JoyLinkKey);
    await type(w, "private_key", 'k"\\1');
    await type(w, "brand", "b");
    await type(w, "uuid", "u");
    await button(w, "设置").trigger("click");
    const setText = '{"uuid":"u","brand":"b","private_key":"k\\"\\\\1"}';
    expect(sent[0].detail).toBe("joylink uuid set: " + setText);
    expect(text(sent[0].payload.slice(1))).toBe(setText);
    expect(JSON.parse(setText).private_key).toBe('k"\\1');
  });

  it("leaves out a field that a loaded record lacks, and types straight into the page-wide record", async () => {
    linkkitKey.value = { ps: "s", time_zone: "+8" };
    const w = mount(LinkKey);
    await type(w, "dn", "dev");
    expect(linkkitKey.value.dn).toBe("dev");
    await button(w, "设置").trigger("click");
    expect(sent[0].detail).toBe('linkkit key set: {"ps":"s","dn":"dev","time_zone":"+8"}');
    expect(hostCalls).toEqual([]);
  });

  it("sends every field as the text it shows, also what a module answer filled in", async () => {
    keyQueryFill.value = true;
    handleKeyGet([10, ...ascii('{"qlink":0,"pid":12,"token":null,"sn":false,"dbrand":{"a":1}}')]);
    const w = mount(AndLinkKey);
    expect(w.find(".app-key-qlink input").element).toHaveProperty("value", "0");
    await button(w, "设置").trigger("click");
    expect(sent[0].detail).toBe('andlink uuid set: {"pid":"12","qlink":"0","dbrand":"{\\"a\\":1}","sn":"false"}');
  });
});

describe("query and fill", () => {
  it("查询填充 then 查询 leaves the flag false, so a late answer fills nothing", async () => {
    const w = mount(ZubKey);
    await button(w, "查询填充").trigger("click");
    expect(keyQueryFill.value).toBe(true);
    await button(w, "查询").trigger("click");
    expect(keyQueryFill.value).toBe(false);
    handleKeyGet([16, ...ascii('{"pk":"late"}')]);
    expect(zubKey.value.pk).toBe("");
  });

  it("查询填充 lets the answer fill the editor on screen", async () => {
    const w = mount(JoyLinkKey);
    await button(w, "查询填充").trigger("click");
    handleKeyGet([2, ...ascii('{"cid":"7","uuid":"U1"}')]);
    await w.vm.$nextTick();
    expect(w.find(".app-key-uuid input").element).toHaveProperty("value", "U1");
    expect(joylinkKey.value.cid).toBe("7");
  });

  it("the aws query leaves the flag alone, and the aws fields start empty at every visit", async () => {
    keyQueryFill.value = true;
    const first = mount(AwsKey);
    await button(first, "查询").trigger("click");
    expect(keyQueryFill.value).toBe(true);
    await type(first, "pk", "P");
    first.unmount();
    const second = mount(AwsKey);
    expect(second.findAll("input").map((i) => (i.element as HTMLInputElement).value)).toEqual(["", "", ""]);
  });
});

describe("保存", () => {
  it("stores the editor's page-wide record under key, unsent and untoasted", async () => {
    andlinkKey.value = { ...andlinkKey.value, pid: "P" };
    const w = mount(AndLinkKey);
    await type(w, "cmei", "C");
    await button(w, "保存").trigger("click");
    await waitFor(() => expect(hostCalls.map((c) => c.cmd)).toEqual(["plugin:store|set", "plugin:store|save"]));
    expect(hostCalls[0].args).toMatchObject({ path: "user/p@115200@linkkit@raw.json", key: "key" });
    expect(hostCalls[0].args.value).toMatchObject({ pid: "P", cmei: "C", sn: "" });
    expect(sent).toEqual([]);
  });
});
