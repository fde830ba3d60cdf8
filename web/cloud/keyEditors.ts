import { textToBytes } from "../protocol/bytes";
import { textOfValue } from "../protocol/dataPoint";
import { forwardCommand } from "../protocol/sendHook";
import { cloud_andlink, cloud_aws, cloud_joylink, cloud_linkkit, cloud_zub, key_get, key_set } from "../protocol/commands";
import { keyQueryFill } from "../state/pageFlags";
import { credentialKindOf, type KeyRecord } from "../state/projectState";

// The credential editors: which fields each shows, in which order, and what it sends.

export interface KeyField {
  field: string;
  label: string;
  placeholder?: string;
}

export interface KeyEditor {
  cloud: string;
  cloudByte: number;
  fields: readonly KeyField[];
  setDetail: string;
  getDetail: string;
}

// The aws record is the editor's own: it is never stored and no answer fills it.
export const storesCredentials = (editor: KeyEditor): boolean => credentialKindOf(editor.cloud) !== undefined;

export type KeyValues = KeyRecord<string>;

const plain = (field: string, label: string): KeyField => ({ field, label });

export const linkKeyEditor: KeyEditor = {
  cloud: "linkkit",
  cloudByte: cloud_linkkit,
  fields: [
    plain("pk", "Product Key"),
    plain("ps", "Product Secret"),
    plain("dn", "Device Name"),
    plain("ds", "Device Secret"),
    plain("id", "Product Id"),
    plain("time_zone", "TimeZone"),
  ],
  setDetail: "linkkit key set: ",
  getDetail: "查询三元组",
};

export const andLinkKeyEditor: KeyEditor = {
  cloud: "andlink",
  cloudByte: cloud_andlink,
  fields: [
    { field: "pid", label: "pid", placeholder: "产品ID" },
    { field: "ptoken", label: "ptoken", placeholder: "产品验证码" },
    { field: "token", label: "token", placeholder: "平台验证码" },
    { field: "qlink", label: "qlink", placeholder: "无感配网, 默认关闭 (0)" },
    { field: "ahs", label: "ahs", placeholder: "AHSversion, 格式: 沃尼克模组型号-厂家产品型号 (KXM7710-2022)" },
    { field: "psmode", label: "psmode", placeholder: "powerSupplyMode, 供电方式, 如 USB/220V/battery" },
    { field: "dvendor", label: "dvendor", placeholder: "设备制造商" },
    { field: "dbrand", label: "dbrand", placeholder: "设备品牌" },
    { field: "dmodel", label: "dmodel", placeholder: "设备型号" },
    { field: "dmanudate", label: "dmanudate", placeholder: "设备生产日期: yyyy-mm" },
    { field: "cmei", label: "cmei", placeholder: "平台入口唯一标识" },
    { field: "sn", label: "sn", placeholder: "设备唯一标识 (可选)" },
  ],
  setDetail: "andlink uuid set: ",
  getDetail: "andlink uuid get",
};

export const zubKeyEditor: KeyEditor = {
  cloud: "zub",
  cloudByte: cloud_zub,
  fields: [plain("pk", "Product Key"), plain("ps", "Product Secret"), plain("dn", "Device Name"), plain("ds", "Device Secret")],
  setDetail: "zub key set: ",
  getDetail: "zub key get",
};

// Rows and set text follow this order, not the record's declared one.
export const joyLinkKeyEditor: KeyEditor = {
  cloud: "joylink",
  cloudByte: cloud_joylink,
  fields: [
    { field: "uuid", label: "uuid", placeholder: "系统分配的产品唯一标识码" },
    { field: "cid", label: "cid", placeholder: "品类" },
    { field: "brand", label: "brand", placeholder: "品牌" },
    { field: "softap_ssid", label: "softap_ssid", placeholder: "AP 名称（蓝牙配网不需要）" },
    { field: "pub_key", label: "pub_key", placeholder: "公钥" },
    { field: "private_key", label: "private_key", placeholder: "私钥" },
  ],
  setDetail: "joylink uuid set: ",
  getDetail: "joylink uuid get",
};

export const awsKeyEditor: KeyEditor = {
  cloud: "aws",
  cloudByte: cloud_aws,
  fields: [plain("pk", "Product Key"), plain("pid", "Product Id"), { field: "mid", label: "Model Id", placeholder: "产品型号; 可选" }],
  setDetail: "aws key set: ",
  getDetail: "aws key get",
};

// A module answer may leave a number, a boolean, null or an object in a field. The field
// shows, and sends, its text: what the input shows is what goes to the module.
export const fieldText = textOfValue;

// The fields whose text is not empty, in editor order, as compact JSON.
export function keySetText(editor: KeyEditor, record: KeyValues): string {
  const members: Record<string, string> = {};
  for (const { field } of editor.fields) {
    const text = fieldText(record[field]);
    if (text !== "") members[field] = text;
  }
  return JSON.stringify(members);
}

export function sendKeySet(editor: KeyEditor, record: KeyValues): void {
  const text = keySetText(editor, record);
  forwardCommand([key_set], [editor.cloudByte, ...textToBytes(text)], editor.setDetail + text);
}

// The flag is set even when the send is refused; the aws editor leaves it alone.
export function sendKeyGet(editor: KeyEditor, fill: boolean): void {
  if (storesCredentials(editor)) keyQueryFill.value = fill;
  forwardCommand([key_get], [editor.cloudByte], editor.getDetail);
}
