// The one stand-in for the native host in tests, at the invoke seam: mock "../host/invoke"
// with `invokeSeam` and the page's real host module runs on it. It keeps store documents per
// path and files as saved, records every call, and writes nothing anywhere.
// Files are JSON objects by path; a file whose text is no JSON object (an unreadable one) is
// kept as its text in `unreadable` instead, reads as an empty document, and is kept beside
// itself as "<path>.unreadable-<stamp>" when a save replaces it, as the host does.
import type { JsonValue } from "../state/projectState";

export interface Request {
  op: string;
  // The path written to: a copy's target.
  path: string;
  from?: string;
  key?: string;
  value?: unknown;
}

export interface HostCall {
  cmd: string;
  args: Record<string, unknown>;
}

const plainCopy = (v: unknown) => JSON.parse(JSON.stringify(v ?? null));
const SERIAL_ANSWER = { code: 0, message: "" };

export class FakeHost {
  documents = new Map<string, Map<string, JsonValue>>();
  files = new Map<string, Record<string, JsonValue>>();
  unreadable = new Map<string, string>();
  // The store and file requests, in the order issued.
  requests: Request[] = [];
  // Every call, its arguments as the host would get them.
  calls: HostCall[] = [];
  // The bytes of each "uart_send".
  uartSends: number[][] = [];
  // Answers by command name, before the built-in ones; an answer may throw to reject the call.
  answers: Record<string, (args: Record<string, unknown>) => unknown> = {};
  // Sees each call as it arrives, for tests that check what the page had done by then.
  onCall?: (call: HostCall) => void;
  // As if the process died once this many store and file requests were carried out: every
  // later one has no effect and is never answered. Files keep what was saved before.
  stopAfter = Infinity;
  // Store and file requests that this predicate picks fail without effect.
  fails: (request: Request) => boolean = () => false;

  // Back to a host that has seen nothing, keeping the same lists.
  reset(): void {
    this.documents.clear();
    this.files.clear();
    this.unreadable.clear();
    this.requests.length = 0;
    this.calls.length = 0;
    this.uartSends.length = 0;
    for (const name of Object.keys(this.answers)) delete this.answers[name];
    this.onCall = undefined;
    this.stopAfter = Infinity;
    this.fails = () => false;
  }

  private doc(path: string): Map<string, JsonValue> {
    let doc = this.documents.get(path);
    if (!doc) {
      doc = new Map(Object.entries(this.files.get(path) ?? {}));
      this.documents.set(path, doc);
    }
    return doc;
  }

  file(path: string, members: Record<string, JsonValue>): void {
    this.unreadable.delete(path);
    this.files.set(path, structuredClone(members));
  }

  unreadableFile(path: string, text: string): void {
    this.files.delete(path);
    this.unreadable.set(path, text);
  }

  private removeFile(path: string): void {
    this.files.delete(path);
    this.unreadable.delete(path);
    this.documents.delete(path);
  }

  async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const plain = plainCopy(args) as Record<string, unknown>;
    this.calls.push({ cmd, args: plain });
    this.onCall?.({ cmd, args: plain });
    const answer = this.answers[cmd];
    if (answer) return answer(plain);
    if (cmd.startsWith("plugin:store|") || cmd.startsWith("plugin:fs|")) return this.storeRequest(cmd, plain);
    switch (cmd) {
      case "uart_send":
        this.uartSends.push([...(plain.value as number[])]);
        return SERIAL_ANSWER;
      case "uart_open":
      case "uart_close":
      case "uart_read":
        return SERIAL_ANSWER;
      case "uart_update":
        return [];
      case "plugin:event|listen":
      case "plugin:event|unlisten":
        return null;
      default:
        throw `command ${cmd} not found`;
    }
  }

  private async storeRequest(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const path = String(args.path ?? args.to ?? "");
    if (this.requests.length >= this.stopAfter) return new Promise(() => {});
    const request: Request = { op: cmd, path, key: args.key as string | undefined, value: args.value };
    if (args.from !== undefined) request.from = String(args.from);
    this.requests.push(request);
    if (this.fails(request)) throw `${cmd} failed`;
    switch (cmd) {
      case "plugin:store|set":
        this.doc(path).set(String(args.key), plainCopy(args.value));
        return null;
      case "plugin:store|get":
        return plainCopy(this.doc(path).get(String(args.key)) ?? null);
      case "plugin:store|clear":
        this.doc(path).clear();
        return null;
      case "plugin:store|save": {
        const text = this.unreadable.get(path);
        if (text !== undefined) this.unreadable.set(`${path}.unreadable-20261216T101500Z`, text);
        this.unreadable.delete(path);
        this.files.set(path, Object.fromEntries(plainCopy([...this.doc(path)])));
        return null;
      }
      case "plugin:fs|remove":
        this.removeFile(path);
        return null;
      case "plugin:fs|copy": {
        const [from, to] = [String(args.from), path];
        if (from === to) return null;
        const [members, text] = [this.files.get(from), this.unreadable.get(from)];
        this.removeFile(to);
        if (members) this.files.set(to, structuredClone(members));
        if (text !== undefined) this.unreadable.set(to, text);
        return null;
      }
      default:
        throw `command ${cmd} not found`;
    }
  }
}

// The host the seam answers from; a test may put a fresh one in place.
export const host = { current: new FakeHost() };

export const invokeSeam = {
  invoke: <T = unknown>(cmd: string, args?: Record<string, unknown>) => host.current.invoke(cmd, args) as Promise<T>,
};
