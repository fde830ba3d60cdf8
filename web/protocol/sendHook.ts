// Handlers send their answers through the console's sendCommand, which the console hands
// in here once it is loaded. Keeping it behind this indirection keeps the protocol code
// free of the console and lets tests watch what is sent.

export type CommandSender = (typeBytes: number[], payload: number[], detail: string) => void;

let sender: CommandSender | undefined;

export function setCommandSender(fn: CommandSender | undefined): void {
  sender = fn;
}

export function sendCommand(typeBytes: number[], payload: number[], detail = ""): void {
  if (!sender) {
    console.error("sendCommand: no console attached, dropped", typeBytes, payload, detail);
    return;
  }
  sender(typeBytes, payload, detail);
}
