// Shared set-up for the handler tests: fresh page values and a recording sender.
import {
  controlSettingNames,
  currentProject,
  defaultProjectRecord,
  emptyCredentialRecords,
  restoreDefaultSettings,
  things,
  type Thing,
} from "../state/projectState";
import { keyQueryFill } from "../state/pageFlags";
import { setCommandSender } from "../protocol/sendHook";

export interface Sent {
  typeBytes: number[];
  payload: number[];
  detail: string;
}

// Fresh page values; the commands sent from now on are recorded in `sent`, emptied first.
export function resetPageState(sent: Sent[] = []): Sent[] {
  currentProject.value = defaultProjectRecord();
  things.value = [];
  restoreDefaultSettings(controlSettingNames);
  keyQueryFill.value = false;
  emptyCredentialRecords();
  sent.length = 0;
  setCommandSender((typeBytes, payload, detail) => sent.push({ typeBytes, payload: [...payload], detail }));
  return sent;
}

// Data points, each filled up from a plain row.
export function rows(...list: Partial<Thing>[]): Thing[] {
  return list.map((row) => ({ _checked: false, name: "name", identifier: "", dataType: "int", dataValue: 0, ...row }));
}

export function openProject(cloud: string, date_format: string, points: Partial<Thing>[] = []): void {
  currentProject.value = { name: `p@115200@${cloud}@${date_format}`, baudrate: "115200", cloud, date_format };
  things.value = rows(...points);
}

export const h = (hex: string): number[] =>
  hex
    .split(" ")
    .filter(Boolean)
    .map((x) => parseInt(x, 16));
export const ascii = (text: string): number[] => Array.from(text, (c) => c.charCodeAt(0));
