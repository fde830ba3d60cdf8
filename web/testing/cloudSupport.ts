// Test doubles for the cloud views: the send hook, the host channel and the toasts,
// recorded; and fresh page values before each case.
import { host } from "./fakeHost";
import { setCommandSender } from "../protocol/sendHook";
import { resetKeyRecords } from "./pageState";
import { controlSettingsVisible, keyQueryFill } from "../state/pageFlags";
import {
  ctl_auto_fill, ctl_auto_reply, ctl_endian_mode, currentProject, currentProjectName, things,
  user_input_scripts, type Thing,
} from "../state/projectState";

export interface Sent {
  typeBytes: number[];
  payload: number[];
  detail: string;
}
export const sent: Sent[] = [];
export const hostCalls = host.current.calls;
export const toasts: { kind: "error" | "success"; text: string }[] = [];
// Answers for host commands by name; a function answer may throw to reject the call.
export const hostAnswers = host.current.answers;

export const toastDouble = {
  errorToast: (text: string) => toasts.push({ kind: "error", text }),
  successToast: (text: string) => toasts.push({ kind: "success", text }),
};

// The store requests the page made, as [cmd, key].
export const storeCalls = () =>
  hostCalls.filter((c) => c.cmd.startsWith("plugin:store|")).map((c) => [c.cmd.slice(13), c.args.key ?? null]);

export function resetCloudState(cloud = "linkkit", date_format = "raw"): void {
  sent.length = 0;
  setCommandSender((typeBytes, payload, detail) => sent.push({ typeBytes, payload: [...payload], detail }));
  host.current.reset();
  toasts.length = 0;
  currentProjectName.value = `p@115200@${cloud}@${date_format}`;
  currentProject.value = { name: currentProjectName.value, baudrate: "115200", cloud, date_format };
  things.value = [];
  user_input_scripts.value = "";
  ctl_auto_reply.value = "Y";
  ctl_auto_fill.value = "Y";
  ctl_endian_mode.value = "littleEndian";
  keyQueryFill.value = false;
  controlSettingsVisible.value = false;
  resetKeyRecords();
}

export function rows(...list: Partial<Thing>[]): Thing[] {
  return list.map((row) => ({ _checked: false, name: "name", identifier: "", dataType: "int", dataValue: 0, ...row }));
}

export const text = (bytes: number[]) => String.fromCharCode(...bytes);
export const ascii = (s: string) => Array.from(s, (c) => c.charCodeAt(0));
