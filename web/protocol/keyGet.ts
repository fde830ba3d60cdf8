import { credentialKindOf, type JsonValue, type KeyRecord } from "../state/projectState";
import { keyQueryFill } from "../state/pageFlags";
import { bytesToText } from "./bytes";
import { cloud_andlink, cloud_aws, cloud_joylink, cloud_linkkit, cloud_zub } from "./commands";

interface KeyKind {
  label: string;
  cloud: string;
}

// Which record an answer fills follows the answer's cloud kind, not the open project's.
// A linkkit answer fills linkkitKey too: its editor offers "查询填充" like the others.
const kinds: Record<number, KeyKind> = {
  [cloud_aws]: { label: "aws key get: ", cloud: "aws" },
  [cloud_linkkit]: { label: "linkkit key get: ", cloud: "linkkit" },
  [cloud_zub]: { label: "zub key get: ", cloud: "zub" },
  [cloud_joylink]: { label: "joylink uuid get: ", cloud: "joylink" },
  [cloud_andlink]: { label: "andlink uuid get: ", cloud: "andlink" },
};

// Non-JSON text, or the JSON null, fails before any field changes. Another non-object
// value fills nothing; a member that is present is taken as the JSON gives it.
function fill(record: KeyRecord<string>, fields: readonly string[], text: string): void {
  const parsed: JsonValue = JSON.parse(text);
  if (parsed === null) throw new TypeError("credential answer is the JSON null");
  if (typeof parsed !== "object") return;
  const members = parsed as Record<string, JsonValue>;
  for (const field of fields) {
    if (Object.hasOwn(members, field)) record[field] = members[field];
  }
}

export function handleKeyGet(payload: number[]): string {
  const kind = payload.length > 0 && Object.hasOwn(kinds, payload[0]) ? kinds[payload[0]] : undefined;
  if (!kind) return "";
  if (payload[0] === cloud_zub && payload[1] === 0) return "查询三元组失败";
  const text = bytesToText(payload.slice(1));
  // The record is looked up at fill time: loading a project replaces it.
  const credentials = credentialKindOf(kind.cloud);
  if (credentials && keyQueryFill.value) fill(credentials.record.value, credentials.fields, text);
  return kind.label + text;
}
