// An in-memory stand-in for the host's store and file operations, for tests: it keeps
// documents per path, files as saved, and every request in the order issued.
import type { JsonValue } from "./projectState";

export interface Request {
  op: string;
  path: string;
  key?: string;
  value?: unknown;
}

export class FakeHost {
  documents = new Map<string, Map<string, JsonValue>>();
  files = new Map<string, Record<string, JsonValue>>();
  requests: Request[] = [];
  failRename = false;
  // As if the process died once this many requests were carried out: every later request
  // has no effect and is never answered. Files keep what was saved before.
  stopAfter = Infinity;
  // Requests that this predicate picks fail without effect.
  fails: (request: Request) => boolean = () => false;

  private doc(path: string): Map<string, JsonValue> {
    let doc = this.documents.get(path);
    if (!doc) {
      doc = new Map(Object.entries(this.files.get(path) ?? {}));
      this.documents.set(path, doc);
    }
    return doc;
  }

  file(path: string, members: Record<string, JsonValue>): void {
    this.files.set(path, structuredClone(members));
  }

  async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const path = String(args.path ?? args.from ?? "");
    if (this.requests.length >= this.stopAfter) return new Promise(() => {});
    const request: Request = { op: cmd, path, key: args.key as string | undefined, value: args.value };
    this.requests.push(request);
    if (this.fails(request)) throw `${cmd} failed`;
    const copy = (v: unknown) => JSON.parse(JSON.stringify(v ?? null));
    switch (cmd) {
      case "plugin:store|set":
        this.doc(path).set(String(args.key), copy(args.value));
        return null;
      case "plugin:store|get":
        return copy(this.doc(path).get(String(args.key)) ?? null);
      case "plugin:store|clear":
        this.doc(path).clear();
        return null;
      case "plugin:store|save":
        this.files.set(path, Object.fromEntries(copy([...this.doc(path)])));
        return null;
      case "plugin:fs|rename": {
        if (this.failRename || !this.files.has(path)) throw "rename failed";
        const to = String(args.to);
        this.files.set(to, this.files.get(path)!);
        this.files.delete(path);
        this.documents.delete(path);
        this.documents.delete(to);
        return null;
      }
      case "plugin:fs|remove":
        this.files.delete(path);
        this.documents.delete(path);
        return null;
      default:
        throw `command ${cmd} not found`;
    }
  }
}
