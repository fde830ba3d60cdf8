import { controlSettingsVisible } from "../shell/pageFlags";
import { ctl_auto_fill, ctl_auto_reply, ctl_endian_mode } from "../shell/projectState";
import { saveControlSettings } from "../shell/projects";

// The switches that steer the answers to data-point sets. A choice takes effect at once;
// only "保存" stores it.

export function openControlSettings(): void {
  controlSettingsVisible.value = true;
}

export function closeControlSettings(): void {
  controlSettingsVisible.value = false;
}

// In the page only: neither stored nor closed.
export function restoreControlDefaults(): void {
  ctl_auto_reply.value = "Y";
  ctl_auto_fill.value = "Y";
  ctl_endian_mode.value = "littleEndian";
}

export function saveAndCloseControlSettings(): void {
  closeControlSettings();
  saveControlSettings();
}
