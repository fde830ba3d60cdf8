import { controlSettingsVisible } from "../shell/pageFlags";
import { controlSettingNames, restoreDefaultSettings } from "../shell/projectState";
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
  restoreDefaultSettings(controlSettingNames);
}

export function saveAndCloseControlSettings(): void {
  closeControlSettings();
  saveControlSettings();
}
