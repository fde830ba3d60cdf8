import { ctl_auto_fill, ctl_auto_reply, currentProject } from "../state/projectState";
import { aws_data, raw_data } from "./commands";
import { unpackValue } from "./dataPoint";
import { rowOfTag } from "./thingIndex";
import { scheduleAnswer } from "./autoReply";

// Tag-length-value data-point sets: decode against the thing model, fill it, echo it back.

function resultJson(result: Map<number, number | string>): string {
  const members = [...result.entries()]
    .sort(([a], [b]) => a - b)
    // A float is the single-precision value widened to a double; JSON.stringify writes the
    // shortest form that reads back (NaN and the infinities become null).
    .map(([tag, value]) => `"${tag}":${JSON.stringify(value)}`);
  return `{${members.join(",")}}`;
}

// Fails on a value shorter than its row's type needs; rows filled before then stay filled.
function handleTlvSet(type: number, servedClouds: readonly string[], payload: number[]): string {
  if (payload.length < 3) return "";
  const result = new Map<number, number | string>();
  if (servedClouds.includes(currentProject.value.cloud)) {
    const fill = ctl_auto_fill.value === "Y";
    let pos = 0;
    // A single trailing byte is a tag without its length: ignored.
    while (payload.length - pos >= 2) {
      const tag = payload[pos];
      const length = payload[pos + 1];
      const value = payload.slice(pos + 2, pos + 2 + length);
      pos = Math.min(payload.length, pos + 2 + length);
      const row = rowOfTag(tag);
      if (!row) continue;
      const decoded = unpackValue(row.dataType, value);
      if (decoded === undefined) continue;
      if (fill) row.dataValue = decoded;
      result.set(tag, decoded);
    }
  }
  const json = resultJson(result);
  if (ctl_auto_reply.value === "Y" && result.size > 0) scheduleAnswer(type, payload, "report: " + json);
  return "set: " + json;
}

export const handleAwsDataSet = (payload: number[]): string => handleTlvSet(aws_data, ["aws"], payload);

export const handleRawDataSet = (payload: number[]): string => handleTlvSet(raw_data, ["linkkit", "zub", "joylink"], payload);
