import { invoke } from "./invoke";

// The paths are relative to the configuration folder.
export const removeFile = (path: string) => invoke<void>("plugin:fs|remove", { path });
// A byte-exact copy of the file `from` replaces what is at `to`; with no file at `from`
// none is left at `to` either. The store reads `to` afresh on its next use.
export const copyFile = (from: string, to: string) => invoke<void>("plugin:fs|copy", { from, to });
// A user's file by its full path, read as text on the host's worker thread.
export const readUserFile = (path: string) => invoke<string>("custom_read_file", { path });
