import { ref, type Ref } from "vue";

// The open project's values, page-wide. Each setting bears its store key's name;
// readers compare the texts exactly ("Y", "bigEndian", "1024").

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export interface ProjectRecord {
  name: string;
  baudrate: string;
  cloud: string;
  date_format: string;
}

export function defaultProjectRecord(): ProjectRecord {
  return { name: "test@115200", baudrate: "115200", cloud: "", date_format: "" };
}

export interface Thing {
  _checked: boolean;
  // Raw projects: the data point's tag, a number from an import or a text once edited.
  name: number | string;
  identifier: string;
  dataType: string;
  // A number or a text normally; a JSON set may write any JSON value.
  dataValue: JsonValue;
  isEdit?: boolean;
}

// Field lists in declared order. A loaded record replaces the whole value, so fields may be
// missing; a module answer may put any JSON value into a field.
export const linkkitKeyFields = ["pk", "ps", "dn", "ds", "id", "time_zone"] as const;
export const zubKeyFields = ["pk", "ps", "dn", "ds"] as const;
export const andlinkKeyFields = [
  "pid",
  "ptoken",
  "token",
  "qlink",
  "ahs",
  "psmode",
  "dvendor",
  "dbrand",
  "dmodel",
  "dmanudate",
  "cmei",
  "sn",
] as const;
export const joylinkKeyFields = ["uuid", "brand", "cid", "softap_ssid", "private_key", "pub_key"] as const;

export type KeyRecord<F extends string> = { [K in F]?: JsonValue };
export type LinkkitKey = KeyRecord<(typeof linkkitKeyFields)[number]>;
export type ZubKey = KeyRecord<(typeof zubKeyFields)[number]>;
export type AndlinkKey = KeyRecord<(typeof andlinkKeyFields)[number]>;
export type JoylinkKey = KeyRecord<(typeof joylinkKeyFields)[number]>;

function emptyRecord<F extends string>(fields: readonly F[]): KeyRecord<F> {
  const record: KeyRecord<F> = {};
  for (const field of fields) record[field] = "";
  return record;
}

// Deeply reactive like any ref, typed without Vue's unwrapping, which cannot follow the
// recursive JsonValue.
function jsonRef<T>(initial: T): Ref<T> {
  return ref(initial) as Ref<T>;
}

export const currentProjectName = ref<string | undefined>("");
export const projectList = ref<string[]>([]);
export const currentProject = ref<ProjectRecord>(defaultProjectRecord());
// The New drawer's own record; editing it never touches currentProject.
export const projectForm = ref<ProjectRecord>(defaultProjectRecord());

export const linkkitKey = jsonRef<LinkkitKey>(emptyRecord(linkkitKeyFields));
export const zubKey = jsonRef<ZubKey>(emptyRecord(zubKeyFields));
export const andlinkKey = jsonRef<AndlinkKey>(emptyRecord(andlinkKeyFields));
export const joylinkKey = jsonRef<JoylinkKey>(emptyRecord(joylinkKeyFields));

export const things = jsonRef<Thing[]>([]);
// Unset once a loaded project holds no scripts.
export const user_input_scripts = ref<string | undefined>("");

// The settings a project's document holds, with the values a new page starts with.
export function defaultSettings() {
  return {
    ctl_auto_reply: "Y",
    ctl_auto_fill: "Y",
    ctl_endian_mode: "littleEndian",
    mcu_version: "",
    firmware_trans_type: "Ymodem",
    ymodem_buffer_size: "1024",
    mcu_ota_auto: "N",
  };
}
export type SettingName = keyof ReturnType<typeof defaultSettings>;

const initial = defaultSettings();
export const ctl_auto_reply = ref(initial.ctl_auto_reply);
export const ctl_auto_fill = ref(initial.ctl_auto_fill);
export const ctl_endian_mode = ref(initial.ctl_endian_mode);
export const mcu_version = ref(initial.mcu_version);
export const firmware_trans_type = ref(initial.firmware_trans_type);
export const ymodem_buffer_size = ref(initial.ymodem_buffer_size);
export const mcu_ota_auto = ref(initial.mcu_ota_auto);

// Each setting's page-wide value under its store key, in the order a load reads them.
export const settingValues: Record<SettingName, Ref<string>> = {
  ctl_auto_reply,
  ctl_auto_fill,
  ctl_endian_mode,
  mcu_version,
  firmware_trans_type,
  ymodem_buffer_size,
  mcu_ota_auto,
};

// The settings the control-settings dialog and the firmware view each store together.
export const controlSettingNames = ["ctl_auto_reply", "ctl_auto_fill", "ctl_endian_mode"] as const;
export const mcuOtaSettingNames = ["mcu_version", "firmware_trans_type", "ymodem_buffer_size", "mcu_ota_auto"] as const;

// Puts the named settings back to their defaults, in memory only.
export function restoreDefaultSettings(names: readonly SettingName[]): void {
  const defaults = defaultSettings();
  for (const name of names) settingValues[name].value = defaults[name];
}

// The cloud kinds that store credentials, each with its page-wide record and the record's
// fields: loading, saving, module answers and the editors all look the record up here.
export interface CredentialKind {
  record: Ref<KeyRecord<string>>;
  fields: readonly string[];
}
const credentialKinds: Record<string, CredentialKind> = {
  linkkit: { record: linkkitKey as Ref<KeyRecord<string>>, fields: linkkitKeyFields },
  zub: { record: zubKey as Ref<KeyRecord<string>>, fields: zubKeyFields },
  andlink: { record: andlinkKey as Ref<KeyRecord<string>>, fields: andlinkKeyFields },
  joylink: { record: joylinkKey as Ref<KeyRecord<string>>, fields: joylinkKeyFields },
};

// undefined for "aws", "harmony", "" and anything else.
export const credentialKindOf = (cloud: string): CredentialKind | undefined =>
  Object.hasOwn(credentialKinds, cloud) ? credentialKinds[cloud] : undefined;

// Every credential record back to its empty fields.
export function emptyCredentialRecords(): void {
  for (const { record, fields } of Object.values(credentialKinds)) record.value = emptyRecord(fields);
}
