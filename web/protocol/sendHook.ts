// Handlers and receivers send and log through the console, which hands its functions in
// here once it is loaded. Keeping them behind this indirection keeps the protocol code
// free of the console and lets tests watch what is sent.

export type CommandSender = (typeBytes: number[], payload: number[], detail: string) => void;
export type RawSender = (bytes: number[], detail?: string) => void;
export type LogAppender = (io: string, hexText: string, detail?: string) => void;

let sender: CommandSender | undefined;
let rawSender: RawSender | undefined;
let logAppender: LogAppender | undefined;

// Every forwarder: to the console's function once it is attached, otherwise to the error log.
function forward<A extends unknown[]>(what: string, target: ((...args: A) => void) | undefined, ...args: A): void {
  if (target) target(...args);
  else console.error(what + ": no console attached, dropped", ...args);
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

export function forwardCommand(typeBytes: number[], payload: number[], detail = ""): void {
  forward("forwardCommand", sender, typeBytes, payload, detail);
}

export function forwardRaw(bytes: number[], detail?: string): void {
  forward("forwardRaw", rawSender, bytes, detail);
}

export function forwardLogRow(io: string, hexText: string, detail?: string): void {
  forward("forwardLogRow", logAppender, io, hexText, detail);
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
