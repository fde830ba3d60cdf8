export { invoke } from "./invoke";
export { listen, type HostEvent } from "./event";
export { getName, getVersion } from "./app";
export { Store } from "./store";
export { readUserFile, removeFile } from "./fs";
export { openFile } from "./dialog";
export { downloadDir } from "./path";
