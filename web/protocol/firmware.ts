import { receiveMode } from "../state/pageFlags";
import { firmware_trans_type, mcu_ota_auto, mcu_version, ymodem_buffer_size } from "../state/projectState";
import { errorToast } from "../state/toast";
import { bytesToText, textToBytes } from "./bytes";
import { mcu_backup_fw_get, mcu_fw_chunk, mcu_fw_trans_type, mcu_ota_request, mcu_version_set } from "./commands";
import { unpackUint16, unpackUint32 } from "./numeric";
import { scheduleAnswer } from "./autoReply";
import { forwardCommand, sendLater } from "./sendHook";
import { resetYmodemReceiver, sendYmodemStart } from "./ymodem";

// The MCU side of the version exchange and of the firmware delivery the module starts.
// Delayed steps read the settings when their timer fires, not when the frame came.

export const VERSION_ANSWER_DELAY_MS = 100;
export const OTA_STEP_DELAY_MS = 500;

const auto = () => mcu_ota_auto.value === "Y";

export function sendMcuVersion(): void {
  const version = mcu_version.value;
  if (version === "") {
    errorToast("mcu的版本号没有设置");
    return;
  }
  forwardCommand([mcu_version_set], textToBytes(version), "设置 mcu 版本 : " + version);
}

export function sendMcuOtaRequest(): void {
  const size = ymodem_buffer_size.value;
  forwardCommand([mcu_ota_request], [size === "1024" ? 0x01 : 0x00], "请求固件升级, Ymodem 模式: " + size + " 字节");
}

export function sendMcuBackupFwGet(): void {
  forwardCommand([mcu_backup_fw_get], [0x00], "设置 mcu ota 固件版本信息");
}

function sendMcuFwTransType(): void {
  const type = firmware_trans_type.value;
  forwardCommand([mcu_fw_trans_type], [type === "HTTP" ? 0x01 : 0x00], "设置 mcu 固件传输类型 : " + type);
}

export function exitYmodemMode(): void {
  receiveMode.value = "qel";
}

export function handleMcuVersionGet(): string {
  if (mcu_version.value === "") errorToast("mcu的版本号没有设置");
  else sendLater(VERSION_ANSWER_DELAY_MS, sendMcuVersion);
  return "获取mcu的版本号";
}

export function handleMcuVersionSet(payload: number[]): string {
  if (payload[0] === 0x00) return "mcu 版本设置成功";
  if (payload[0] === 0x01) return "mcu 版本设置失败";
  return "";
}

export function handleMcuOtaRequest(payload: number[]): string {
  if (payload[0] === 0x00) {
    resetYmodemReceiver();
    receiveMode.value = "ymodem";
    if (auto()) sendLater(OTA_STEP_DELAY_MS, sendYmodemStart);
    return "wifi模组 进入 Ymodem 模式成功";
  }
  if (payload[0] === 0x01) return "wifi模组 进入 Ymodem 模式失败";
  return "";
}

export function handleMcuBackupFw(payload: number[]): string {
  return payload[0] === 0x00 ? "没有mcu固件" : "存在mcu固件: " + bytesToText(payload);
}

export function handleWifiOtaStart(payload: number[]): string {
  return "wifi开始升级固件, 请勿重启或断电... ; " + bytesToText(payload);
}

export function handleMcuFwDownloaded(payload: number[]): string {
  if (auto()) sendLater(OTA_STEP_DELAY_MS, sendMcuOtaRequest);
  return "mcu固件下载完成, 请开始传输... ; " + bytesToText(payload);
}

export function handleMcuFwTransType(payload: number[]): string {
  if (auto()) sendLater(OTA_STEP_DELAY_MS, sendMcuFwTransType);
  return "mcu固件传输通知, 请选择传输方式 ; " + bytesToText(payload);
}

// The acknowledgement goes out whatever the header holds. A short header shows the fields
// it holds whole and leaves out the rest.
export function handleMcuFwChunk(payload: number[]): string {
  scheduleAnswer(mcu_fw_chunk, [0x00], "成功, 可以接收下一包");
  let detail = "接收到http传输的数据";
  if (payload.length >= 4) detail += "; Total : " + unpackUint32(payload.slice(0, 4));
  if (payload.length >= 8) detail += "; Offset : " + unpackUint32(payload.slice(4, 8));
  if (payload.length >= 10) detail += "; Size : " + unpackUint16(payload.slice(8, 10));
  return detail;
}
