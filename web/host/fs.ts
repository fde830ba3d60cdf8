import { invoke } from "./invoke";

// The path is relative to the configuration folder.
export const removeFile = (path: string) => invoke<void>("plugin:fs|remove", { path });
// A user's file by its full path, read as text on the host's worker thread.
export const readUserFile = (path: string) => invoke<string>("custom_read_file", { path });
