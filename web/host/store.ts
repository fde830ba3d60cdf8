import { invoke } from "./invoke";

// One JSON document of the host's key-value store, addressed by a path relative to the
// configuration folder. The host carries out requests one at a time in the order issued.
export class Store {
  constructor(readonly path: string) {}

  set(key: string, value: unknown): Promise<void> {
    return invoke("plugin:store|set", { path: this.path, key, value });
  }
  get<T = unknown>(key: string): Promise<T | null> {
    return invoke<T | null>("plugin:store|get", { path: this.path, key });
  }
  clear(): Promise<void> {
    return invoke("plugin:store|clear", { path: this.path });
  }
  save(): Promise<void> {
    return invoke("plugin:store|save", { path: this.path });
  }
}
