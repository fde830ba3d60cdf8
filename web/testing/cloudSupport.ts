// Test doubles for the cloud views: the send hook, the host channel and the toasts,
// recorded; and fresh page values before each case.
import { host } from "./fakeHost";
import { resetPageState, type Sent } from "./pageState";
import { controlSettingsVisible } from "../state/pageFlags";
import { currentProject, currentProjectName, user_input_scripts } from "../state/projectState";

export { ascii, rows } from "./pageState";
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
  resetPageState(sent);
  host.current.reset();
  toasts.length = 0;
  currentProjectName.value = `p@115200@${cloud}@${date_format}`;
  currentProject.value = { name: currentProjectName.value, baudrate: "115200", cloud, date_format };
  user_input_scripts.value = "";
  controlSettingsVisible.value = false;
}

export const text = (bytes: number[]) => String.fromCharCode(...bytes);
