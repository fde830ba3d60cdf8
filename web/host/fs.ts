import { invoke } from "./invoke";

// Paths are relative to the configuration folder.
export const renameFile = (from: string, to: string) => invoke<void>("plugin:fs|rename", { from, to });
export const removeFile = (path: string) => invoke<void>("plugin:fs|remove", { path });
// A user's file by its full path, read as text on the host's worker thread.
export const readUserFile = (path: string) => invoke<string>("custom_read_file", { path });
