import { invoke } from "./invoke";

// One-file open dialog starting in the downloads folder; null when the user cancels.
export const openFile = (title?: string) => invoke<string | null>("plugin:dialog|open", title ? { title } : {});
