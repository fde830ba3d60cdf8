import { forwardCommand, sendLater } from "./sendHook";

export const AUTO_REPLY_DELAY_MS = 100;

// Everything about the answer is fixed now; later changes of settings or table don't reach it.
export function scheduleAnswer(type: number, payload: readonly number[], detail: string): void {
  const bytes = [...payload];
  sendLater(AUTO_REPLY_DELAY_MS, () => forwardCommand([type], bytes, detail));
}
