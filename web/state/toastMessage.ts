import { ElMessage, type MessageOptions } from "element-plus";

export function showMessage(options: MessageOptions): void {
  ElMessage(options);
}
