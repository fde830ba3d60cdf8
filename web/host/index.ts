export { invoke } from "./invoke";
export { listen, type HostEvent } from "./event";
export { getName, getVersion } from "./app";
export { Store } from "./store";
export { copyFile, readUserFile, removeFile } from "./fs";
export { openFile } from "./dialog";
export { downloadDir } from "./path";
export { closePort, listPorts, onSerialRead, openPort, startReading, writePort, type InvokeResult } from "./serial";
