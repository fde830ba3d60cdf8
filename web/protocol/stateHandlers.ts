import { bytesToHex, bytesToText } from "./bytes";
import { cloud_andlink, cloud_aws, cloud_joylink, cloud_linkkit, cloud_zub } from "./commands";
import { unpackInt8 } from "./numeric";

// Explanations of the module's state and acknowledgement messages. A missing byte matches
// no entry, so these never fail.

const pick = (texts: Record<number, string>, byte: number | undefined): string =>
  byte !== undefined && Object.hasOwn(texts, byte) ? texts[byte] : "";

export const rebootAckText = "重启模组的ack, 模组开始重启";

export const handleTestCmd = (payload: number[]): string => "test cmd: 0x" + bytesToHex(payload);

export const handleKeySet = (payload: number[]): string => pick({ 0: "key set success", 1: "key set fail" }, payload[0]);

export const handleFwVersion = (payload: number[]): string => "fw version: " + bytesToText(payload);

export const handleWifiStateNotify = (payload: number[]): string =>
  pick({ 0: "wifi disconnected", 1: "wifi connected", 2: "wifi got ssid, connecting wifi ..." }, payload[0]);

// Not the codes of wifi_state_notify: here 1 is configuration mode and 3 connected.
export function handleWifiStateGet(payload: number[]): string {
  if (payload[0] === 3) return "wifi connected, rssi: " + unpackInt8(payload.slice(1));
  return pick({ 0: "default mode", 1: "config mode", 2: "connecting wifi ..." }, payload[0]);
}

export const handleProductionTest = (payload: number[]): string => (payload[0] === 0 ? "产测成功" : "产测失败");

const cloudPrefix: Record<number, string> = {
  [cloud_linkkit]: "linkkit ",
  [cloud_zub]: "zub ",
  [cloud_joylink]: "joylink ",
  [cloud_aws]: "aws ",
  [cloud_andlink]: "andlink ",
};
const cloudWord: Record<number, string> = { 0: "offline", 1: "online", 2: "bind", 3: "unbind" };

export const handleCloudState = (payload: number[]): string => pick(cloudPrefix, payload[0]) + pick(cloudWord, payload[1]);

export const handleReportAck = (): string => "report response";
