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
  "pid", "ptoken", "token", "qlink", "ahs", "psmode",
  "dvendor", "dbrand", "dmodel", "dmanudate", "cmei", "sn",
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

export const ctl_auto_reply = ref("Y");
export const ctl_auto_fill = ref("Y");
export const ctl_endian_mode = ref("littleEndian");
export const mcu_version = ref("");
export const firmware_trans_type = ref("Ymodem");
export const ymodem_buffer_size = ref("1024");
export const mcu_ota_auto = ref("N");
