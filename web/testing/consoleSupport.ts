// Tests that follow bytes to the line: the real console on the fake host (mock "../host/invoke"
// with the fake host's seam first), its port open, the clock stopped at midnight so each row's time
// shows its delay.
import { vi, type MockInstance } from "vitest";
import { attachSendPaths, onSerialportRead } from "../console/console";
import { logRows } from "../console/log";
import { mcuOtaSettingNames, restoreDefaultSettings } from "../state/projectState";
import { bytesToHex } from "../protocol/bytes";
import { commandFrame } from "../protocol/frame";
import { host } from "./fakeHost";
import { resetPageState } from "./pageState";
import { resetConsole } from "./consoleReset";
import { resetYmodemReceiver } from "../protocol/ymodem";

// The console writes the host's answers and the receiver its diagnostics here.
export let consoleLog: MockInstance<typeof console.log>;

export function attachConsole(): void {
  consoleLog = vi.spyOn(console, "log").mockImplementation(() => {});
  resetPageState();
  restoreDefaultSettings(mcuOtaSettingNames);
  resetYmodemReceiver();
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2024, 0, 1, 0, 0, 0, 0));
  resetConsole();
  attachSendPaths();
}

export function detachConsole(): void {
  vi.clearAllTimers();
  vi.useRealTimers();
  consoleLog.mockRestore();
}

// The log as "time io raw | detail", the time without its hours; a block's long raw text is
// cut to its first three bytes.
export function logLines(): string[] {
  return logRows.value.map((row) => {
    const raw = row.raw.trim();
    const shown = raw.length > 48 ? raw.slice(0, 8) + "…" : raw;
    return `${row.date.slice(3)} ${row.io} ${shown}` + (row.detail ? ` | ${row.detail}` : "");
  });
}

export const sentHex = (): string[] => uartSends.map((bytes) => bytesToHex(bytes).replace(/(..)(?=.)/g, "$1 "));

export function receiveFrame(type: number, payload: number[] = []): void {
  onSerialportRead(commandFrame([type], payload));
}

export const uartSends = host.current.uartSends;

export { onSerialportRead };
