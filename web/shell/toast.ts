import { ElMessage } from "element-plus";

// The page's one way to show a failure: a short error message that goes away by itself.
export function errorToast(text: string): void {
  ElMessage({ type: "error", message: text, duration: 3000 });
}

export function successToast(text: string): void {
  ElMessage({ type: "success", message: text, duration: 3000 });
}
