import { sprintf } from "sprintf-js";
import { textToBytes } from "../protocol/bytes";
import { json_data, raw_data } from "../protocol/commands";
import { dataPointJson, dataPointMember, packDataPoint } from "../protocol/dataPoint";
import { forwardCommand } from "../protocol/sendHook";
import { currentProject, type Thing } from "../state/projectState";
import { errorToast } from "../state/toast";
import { checkedRows } from "./thingTable";

// Data-point reports: TLV records for raw projects, JSON text for JSON projects.

const jsonText = (value: unknown): string => JSON.stringify(value) ?? "null";

const INDEX_NAME = /^(?:0|[1-9][0-9]*)$/;

function compareIndexNames(a: string, b: string): number {
  return a.length - b.length || (a < b ? -1 : a > b ? 1 : 0);
}

// One member per name, holding the value of its last entry. Names that are non-negative
// whole numbers come first in ascending order, the others in order of first occurrence.
export function reportObjectText(entries: Iterable<readonly [string, unknown]>): string {
  const values = new Map<string, unknown>();
  for (const [name, value] of entries) values.set(name, value);
  const names = [...values.keys()];
  const ordered = [
    ...names.filter((name) => INDEX_NAME.test(name)).sort(compareIndexNames),
    ...names.filter((name) => !INDEX_NAME.test(name)),
  ];
  return `{${ordered.map((name) => `${JSON.stringify(name)}:${jsonText(values.get(name))}`).join(",")}}`;
}

const tagText = (row: Thing): string => String(row.name);

export function reportRawRow(row: Thing): void {
  const record = packDataPoint(row.name, row.dataType, row.dataValue);
  forwardCommand([raw_data], record, "report: " + reportObjectText([[tagText(row), row.dataValue]]));
}

export function reportRawChecked(): void {
  const rows = checkedRows();
  if (rows.length === 0) return;
  const payload = rows.flatMap((row) => packDataPoint(row.name, row.dataType, row.dataValue));
  const detail = reportObjectText(rows.map((row): [string, unknown] => [tagText(row), row.dataValue]));
  forwardCommand([raw_data], payload, "report: " + detail);
}

// A member name needs an identifier; a row carried over from elsewhere may have none.
function identifierText(row: Thing): string | undefined {
  const identifier: unknown = row.identifier;
  if (typeof identifier === "string") return identifier;
  if (typeof identifier === "number") return String(identifier);
  return undefined;
}

export const NO_IDENTIFIER = "数据点没有标识符, 未上报";

// Inside the quotes of the andlink form: the text as JSON string content.
const quoted = (value: unknown): string => JSON.stringify(typeof value === "string" ? value : jsonText(value)).slice(1, -1);
// Between the colon and the brace: a value of another type goes in as it was typed.
const bare = (value: unknown): string => (typeof value === "string" ? value : jsonText(value));

function andlinkItem(identifier: string, row: Thing): string {
  return row.dataType === "text"
    ? sprintf('{"paramCode":"%s","paramValue":"%s"}', quoted(identifier), quoted(row.dataValue))
    : sprintf('{"paramCode":"%s","paramValue":%s}', quoted(identifier), bare(row.dataValue));
}

function sendJsonReport(text: string, andlink: boolean): void {
  const payload = andlink ? textToBytes(text) : [0x01, ...textToBytes(text)];
  forwardCommand([json_data], payload, "report: " + text);
}

export function reportJsonRow(row: Thing): void {
  const identifier = identifierText(row);
  if (identifier === undefined) {
    errorToast(NO_IDENTIFIER);
    return;
  }
  const andlink = currentProject.value.cloud === "andlink";
  const text = andlink ? sprintf('{"params":[%s]}', andlinkItem(identifier, row)) : dataPointJson(identifier, row.dataType, row.dataValue);
  sendJsonReport(text, andlink);
}

export function reportJsonChecked(): void {
  const rows = checkedRows();
  if (rows.length === 0) return;
  const named = rows.flatMap((row) => {
    const identifier = identifierText(row);
    return identifier === undefined ? [] : [{ identifier, row }];
  });
  if (named.length < rows.length) errorToast(NO_IDENTIFIER);
  if (named.length === 0) return;
  const andlink = currentProject.value.cloud === "andlink";
  const text = andlink
    ? sprintf('{"params":[%s]}', named.map(({ identifier, row }) => andlinkItem(identifier, row)).join(","))
    : reportObjectText(named.map(({ identifier, row }) => [identifier, dataPointMember(row.dataType, row.dataValue)]));
  sendJsonReport(text, andlink);
}
