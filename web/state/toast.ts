import type { MessageOptions } from "element-plus";

// The message component and its style sheet come with the first toast, not with the first screen.
function show(options: MessageOptions): void {
  import("./toastMessage").then(
    ({ showMessage }) => showMessage(options),
    (error) => console.error("toast " + String(options.message) + " failed:", error),
  );
}

// The page's one way to show a failure: a short error message that goes away by itself.
export function errorToast(text: string): void {
  show({ type: "error", message: text, duration: 3000 });
}

export function successToast(text: string): void {
  show({ type: "success", message: text, duration: 3000 });
}
