// Handlers and receivers send and log through the console, which hands its functions in
// here once it is loaded. Keeping them behind this indirection keeps the protocol code
// free of the console and lets tests watch what is sent.

export type CommandSender = (typeBytes: number[], payload: number[], detail: string) => void;
export type RawSender = (bytes: number[], detail?: string) => void;
export type LogAppender = (io: string, hexText: string, detail?: string) => void;

let sender: CommandSender | undefined;
let rawSender: RawSender | undefined;
let logAppender: LogAppender | undefined;

function dropped(what: string, ...args: unknown[]): void {
  console.error(what + ": no console attached, dropped", ...args);
}

export function setCommandSender(fn: CommandSender | undefined): void {
  sender = fn;
}
export function setRawSender(fn: RawSender | undefined): void {
  rawSender = fn;
}
export function setLogAppender(fn: LogAppender | undefined): void {
  logAppender = fn;
}

export function sendCommand(typeBytes: number[], payload: number[], detail = ""): void {
  if (sender) sender(typeBytes, payload, detail);
  else dropped("sendCommand", typeBytes, payload, detail);
}

export function sendRaw(bytes: number[], detail?: string): void {
  if (rawSender) rawSender(bytes, detail);
  else dropped("sendRaw", bytes, detail);
}

export function appendLogRow(io: string, hexText: string, detail?: string): void {
  if (logAppender) logAppender(io, hexText, detail);
  else dropped("appendLogRow", io, hexText, detail);
}

// Sends the protocol owes the module at a set time, so the page's own work can keep clear of
// them: the module times its requests out. Each send has its own entry, since two may fall
// due at the same moment.
const dueSends = new Set<{ due: number }>();

export function sendLater(ms: number, send: () => void): void {
  const entry = { due: performance.now() + ms };
  dueSends.add(entry);
  setTimeout(() => {
    dueSends.delete(entry);
    send();
  }, ms);
}

// Time until the next timed send is due; Infinity when none is waiting.
export function msUntilTimedSend(): number {
  let next = Infinity;
  for (const { due } of dueSends) next = Math.min(next, due);
  return next === Infinity ? next : Math.max(0, next - performance.now());
}
