// Shared set-up for the handler tests: fresh page values and a recording sender.
import {
  ctl_auto_fill, ctl_auto_reply, ctl_endian_mode, currentProject, defaultProjectRecord, emptyCredentialRecords,
  things, type Thing,
} from "../state/projectState";
import { keyQueryFill } from "../state/pageFlags";
import { setCommandSender } from "../protocol/sendHook";

export interface Sent {
  typeBytes: number[];
  payload: number[];
  detail: string;
}

export const resetKeyRecords = emptyCredentialRecords;

export function resetPageState(): Sent[] {
  currentProject.value = defaultProjectRecord();
  things.value = [];
  ctl_auto_reply.value = "Y";
  ctl_auto_fill.value = "Y";
  ctl_endian_mode.value = "littleEndian";
  keyQueryFill.value = false;
  resetKeyRecords();
  const sent: Sent[] = [];
  setCommandSender((typeBytes, payload, detail) => sent.push({ typeBytes, payload, detail }));
  return sent;
}

export function openProject(cloud: string, date_format: string, rows: Partial<Thing>[] = []): void {
  currentProject.value = { name: `p@115200@${cloud}@${date_format}`, baudrate: "115200", cloud, date_format };
  things.value = rows.map((row) => ({
    _checked: false, name: "name", identifier: "", dataType: "int", dataValue: 0, ...row,
  }));
}

export const h = (hex: string): number[] => hex.split(" ").filter(Boolean).map((x) => parseInt(x, 16));
export const ascii = (text: string): number[] => Array.from(text, (c) => c.charCodeAt(0));
