import { cloud_state_get, factory_reset, fw_version_get, reboot, utc_get, wifi_state_get } from "./commands";
import { forwardCommand } from "./sendHook";

// The module commands that do not depend on the project's cloud, in the order of their buttons.
export interface CommonCommand {
  label: string;
  type: number;
  payload: number[];
  detail: string;
}

export const commonCommands: readonly CommonCommand[] = [
  { label: "重启", type: reboot, payload: [0x00], detail: "重启模组" },
  { label: "恢复出厂设置1", type: factory_reset, payload: [0x01], detail: "恢复出厂设置" },
  { label: "恢复出厂设置2", type: factory_reset, payload: [0x02], detail: "恢复出厂设置" },
  { label: "查询Wi-Fi状态", type: wifi_state_get, payload: [0x00], detail: "查询 WiFi 状态" },
  { label: "查询Cloud状态", type: cloud_state_get, payload: [0x00], detail: "查询 Cloud 状态" },
  { label: "查询固件版本", type: fw_version_get, payload: [0x00], detail: "查询固件版本" },
  { label: "查询UTC时间 Str", type: utc_get, payload: [0x00], detail: "查询 Str 格式的 UTC" },
  { label: "查询UTC时间 Hex", type: utc_get, payload: [0x01], detail: "查询 Hex 格式的 UTC" },
];

export function sendCommonCommand(command: CommonCommand): void {
  forwardCommand([command.type], [...command.payload], command.detail);
}
