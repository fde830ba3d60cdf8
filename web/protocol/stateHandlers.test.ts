import { beforeEach, describe, expect, it } from "vitest";
import { handleImc } from "./dispatcher";
import { h, resetPageState, type Sent } from "../testing/pageState";
import { andlinkKey, joylinkKey, linkkitKey, things, zubKey } from "../state/projectState";

let sent: Sent[];
beforeEach(() => {
  sent = resetPageState();
});

describe("handleImc explains the module's state messages", () => {
  it.each([
    [0x01, "31 32", "test cmd: 0x3132"],
    [0x01, "", "test cmd: 0x"],
    [0x02, "00", "重启模组的ack, 模组开始重启"],
    [0x02, "", "重启模组的ack, 模组开始重启"],
    [0x04, "00", "key set success"],
    [0x04, "01", "key set fail"],
    [0x04, "02", ""],
    [0x04, "", ""],
    [0x07, "31 2e 32 2e 33", "fw version: 1.2.3"],
    [0x11, "00", "wifi disconnected"],
    [0x11, "01", "wifi connected"],
    [0x11, "02", "wifi got ssid, connecting wifi ..."],
    [0x11, "05", ""],
    [0x12, "00", "default mode"],
    [0x12, "01", "config mode"],
    [0x12, "02", "connecting wifi ..."],
    [0x12, "03 c4", "wifi connected, rssi: -60"],
    [0x12, "03", "wifi connected, rssi: 0"],
    [0x12, "04", ""],
    [0x15, "00", "产测成功"],
    [0x15, "01", "产测失败"],
    [0x15, "", "产测失败"],
    [0x21, "0a 01", "andlink online"],
    [0x22, "10 03", "zub unbind"],
    [0x21, "00 02", "aws bind"],
    [0x22, "02 00", "joylink offline"],
    [0x21, "05 01", "online"],
    [0x21, "01 07", "linkkit "],
    [0x21, "", ""],
    [0xa5, "", "report response"],
  ])("type %i with payload [%s] gives %j", (type, payload, detail) => {
    expect(handleImc(type, h(payload))).toBe(detail);
  });

  it.each([0x03, 0x13, 0x23, 0x24, 0x99, 0x00])("type %i has no handler: empty detail, nothing changed or sent", (type) => {
    const before = JSON.stringify([linkkitKey.value, zubKey.value, joylinkKey.value, andlinkKey.value, things.value]);
    expect(handleImc(type, h("10 7b 7d"))).toBe("");
    expect(JSON.stringify([linkkitKey.value, zubKey.value, joylinkKey.value, andlinkKey.value, things.value])).toBe(before);
    expect(sent).toEqual([]);
  });
});
