import {
  aws_data,
  cloud_state_get,
  cloud_state_notify,
  fw_version_get,
  json_data,
  key_get,
  key_set,
  mcu_backup_fw_get,
  mcu_fw_chunk,
  mcu_fw_downloaded,
  mcu_fw_trans_type,
  mcu_ota_request,
  mcu_version_get,
  mcu_version_set,
  production_test,
  raw_data,
  reboot,
  report_ack,
  test_cmd,
  wifi_ota_start,
  wifi_state_get,
  wifi_state_notify,
} from "./commands";
import {
  handleMcuBackupFw,
  handleMcuFwChunk,
  handleMcuFwDownloaded,
  handleMcuFwTransType,
  handleMcuOtaRequest,
  handleMcuVersionGet,
  handleMcuVersionSet,
  handleWifiOtaStart,
} from "./firmware";
import { handleKeyGet } from "./keyGet";
import { handleJsonDataSet } from "./jsonSet";
import {
  handleCloudState,
  handleFwVersion,
  handleKeySet,
  handleProductionTest,
  handleReportAck,
  handleTestCmd,
  handleWifiStateGet,
  handleWifiStateNotify,
  rebootAckText,
} from "./stateHandlers";
import { handleAwsDataSet, handleRawDataSet } from "./tlvSet";

export type Handler = (payload: number[]) => string;

const handlers = new Map<number, Handler>([
  [test_cmd, handleTestCmd],
  [reboot, () => rebootAckText],
  [key_set, handleKeySet],
  [key_get, handleKeyGet],
  [fw_version_get, handleFwVersion],
  [wifi_state_notify, handleWifiStateNotify],
  [wifi_state_get, handleWifiStateGet],
  [production_test, handleProductionTest],
  [cloud_state_notify, handleCloudState],
  [cloud_state_get, handleCloudState],
  [aws_data, handleAwsDataSet],
  [raw_data, handleRawDataSet],
  [json_data, handleJsonDataSet],
  [mcu_version_get, () => handleMcuVersionGet()],
  [mcu_version_set, handleMcuVersionSet],
  [mcu_ota_request, handleMcuOtaRequest],
  [mcu_backup_fw_get, handleMcuBackupFw],
  [wifi_ota_start, handleWifiOtaStart],
  [mcu_fw_downloaded, handleMcuFwDownloaded],
  [mcu_fw_trans_type, handleMcuFwTransType],
  [mcu_fw_chunk, handleMcuFwChunk],
  [report_ack, handleReportAck],
]);

// Called for every accepted frame, before its row is logged; returns the row's explanation.
// Errors of a handler on a malformed payload propagate to the caller.
export function handleImc(type: number, payload: number[]): string {
  const handler = handlers.get(type);
  return handler ? handler(payload) : "";
}
