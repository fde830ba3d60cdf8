// Command type codes: a request and its answer carry the same code.
export const test_cmd = 0x01;
export const reboot = 0x02;
export const factory_reset = 0x03;
export const key_set = 0x04;
export const key_get = 0x05;
export const fw_version_get = 0x07;
export const wifi_state_notify = 0x11;
export const wifi_state_get = 0x12;
export const provision = 0x13;
export const production_test = 0x15;
export const cloud_state_notify = 0x21;
export const cloud_state_get = 0x22;
export const unbind = 0x23;
export const utc_get = 0x24;
export const aws_data = 0x25;
export const raw_data = 0x26;
export const json_data = 0x27;
export const mcu_version_get = 0x31;
export const mcu_version_set = 0x32;
export const mcu_ota_request = 0x34;
export const mcu_backup_fw_get = 0x35;
export const wifi_ota_start = 0x36;
export const mcu_fw_downloaded = 0x37;
export const mcu_fw_trans_type = 0x38;
export const mcu_fw_chunk = 0x39;
export const report_ack = 0xa5;

// Cloud-kind bytes, the first payload byte of key_set, key_get and the cloud-state messages.
export const cloud_aws = 0x00;
export const cloud_linkkit = 0x01;
export const cloud_joylink = 0x02;
export const cloud_andlink = 0x0a;
export const cloud_zub = 0x10;
