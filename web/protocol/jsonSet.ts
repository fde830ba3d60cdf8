import { ctl_auto_fill, ctl_auto_reply, currentProject, type JsonValue } from "../state/projectState";
import { bytesToText, textToBytes } from "./bytes";
import { json_data } from "./commands";
import { parseOrderedJson, writeCompactJson } from "./orderedJson";
import { scheduleAnswer } from "./autoReply";
import { rowsOfIdentifier } from "./thingIndex";

// JSON data-point sets: 01 then a JSON text, or in andlink projects a JSON text alone.

// The positions of an array or of a text count as member names too.
function membersOf(value: JsonValue): [string, JsonValue][] {
  if (typeof value === "string") {
    return Array.from({ length: value.length }, (_, i): [string, JsonValue] => [String(i), value.charAt(i)]);
  }
  if (value !== null && typeof value === "object") return Object.entries(value);
  return [];
}

function fillThings(parsed: JsonValue): void {
  for (const [name, value] of membersOf(parsed)) {
    for (const thing of rowsOfIdentifier(name)) thing.dataValue = value;
  }
}

// Fails on text that is not JSON, and on an andlink text that is the JSON null.
export function handleJsonDataSet(payload: number[]): string {
  const cloud = currentProject.value.cloud;
  if (payload[0] === 0x01) {
    // the form every cloud may use
    const text = bytesToText(payload.slice(1));
    const parsed: JsonValue = JSON.parse(text);
    if (ctl_auto_fill.value === "Y" && (cloud === "linkkit" || cloud === "zub")) fillThings(parsed);
    if (ctl_auto_reply.value === "Y") scheduleAnswer(json_data, payload, "report: " + text);
    return " set: " + text;
  }
  if (cloud === "andlink") {
    const text = bytesToText(payload);
    const parsed = parseOrderedJson(text);
    if (parsed === null) throw new TypeError("andlink set is the JSON null");
    const data = parsed instanceof Map ? parsed.get("data") : undefined;
    if (ctl_auto_reply.value === "Y" && data !== undefined) {
      const answer = writeCompactJson(data);
      scheduleAnswer(json_data, textToBytes(answer), "report: " + answer);
    }
    return " set: " + text;
  }
  return "";
}
