import { invoke } from "./invoke";
import { listen } from "./event";

// The host's serial commands and its read event, by their names and argument keys.

export interface InvokeResult {
  code: number;
  message: string;
}

export const listPorts = () => invoke<string[]>("uart_update");
export const openPort = (path: string, baudRate: string) => invoke<InvokeResult>("uart_open", { path, baudRate });
export const startReading = (path: string) => invoke<InvokeResult>("uart_read", { path });
export const closePort = (path: string) => invoke<InvokeResult>("uart_close", { path });
export const writePort = (path: string, bytes: readonly number[]) => invoke<InvokeResult>("uart_send", { path, value: [...bytes] });

// Resolves once the host delivers the port readers' chunks to `handler`.
export const onSerialRead = (handler: (bytes: number[]) => void) => listen<number[]>("serialport-read", (event) => handler(event.payload));
