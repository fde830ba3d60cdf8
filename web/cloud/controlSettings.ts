import { controlSettingsVisible } from "../state/pageFlags";
import { controlSettingNames, restoreDefaultSettings } from "../state/projectState";
import { saveControlSettings } from "../state/projectStore";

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
