import { ref } from "vue";
import { sprintf } from "sprintf-js";
import { provision, unbind } from "./commands";
import { packUint16 } from "./numeric";
import { forwardCommand } from "./sendHook";

// Network provisioning: one time-out shared by every provisioning row.
export type ProvisionButton = "oneKey" | "hotspot" | "ble" | "stop" | "unbind";

// Seconds. A number until the user edits the field, then the field's text; not stored.
export const provisionTimeout = ref<number | string>(0);

const MODE_WORDS: Record<number, string> = { 1: "一键", 2: "热点", 3: "蓝牙" };

// "%d" reads the whole number at the start of the text. With none there (an empty field,
// ".5") it would print NaN; 0 is what the payload carries then.
function timeoutForDetail(value: number | string): number | string {
  return Number.isNaN(parseInt(String(value), 10)) ? 0 : value;
}

export function sendProvision(mode: number): void {
  const timeout = provisionTimeout.value;
  const payload = [0x00, mode, ...packUint16(timeout)];
  const detail = sprintf("%s配网,超时时间:%d", MODE_WORDS[mode] ?? "", timeoutForDetail(timeout));
  forwardCommand([provision], payload, detail);
}

export const provisionOneKey = (): void => sendProvision(1);
export const provisionHotspot = (): void => sendProvision(2);
export const provisionBle = (): void => sendProvision(3);

export function provisionStop(): void {
  forwardCommand([provision], [0x00, 0xff, 0x00, 0x00], "停止配网");
}

export function sendUnbind(): void {
  forwardCommand([unbind], [0x00], "解绑");
}
