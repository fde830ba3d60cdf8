import { invoke } from "./invoke";

export const downloadDir = () => invoke<string>("plugin:path|download_dir");
