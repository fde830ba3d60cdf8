import { removeFile, renameFile, Store } from "../host";
import type { Ref } from "vue";
import {
  andlinkKey, ctl_auto_fill, ctl_auto_reply, ctl_endian_mode, currentProject, currentProjectName,
  firmware_trans_type, joylinkKey, linkkitKey, mcu_ota_auto, mcu_version, projectList, things,
  user_input_scripts, ymodem_buffer_size, zubKey, type JsonValue, type KeyRecord, type ProjectRecord,
  type Thing,
} from "./projectState";

// The profile names the open project and lists the projects; each project is one document.
const profile = new Store("profile.json");

export const projectFilePath = (name: string) => `user/${name}.json`;

// Store and file failures reach only the webview console.
export function logFailure(what: string) {
  return (error: unknown) => console.error(what + " failed:", error);
}

// A stored null, false, 0 or "" counts as no value.
function present<T>(value: unknown): T | undefined {
  if (value === null || value === undefined || value === false || value === 0 || value === "") return undefined;
  return value as T;
}

// The open project's document as it is when an operation starts.
function projectDocument(): Store | undefined {
  const name = currentProjectName.value;
  return name ? new Store(projectFilePath(name)) : undefined;
}

async function getValue<T>(store: Store | undefined, key: string): Promise<T | undefined> {
  return store ? present<T>(await store.get(key)) : undefined;
}

async function setValue(store: Store | undefined, key: string, value: unknown): Promise<void> {
  if (!store || value === undefined) return;
  await store.set(key, value);
  await store.save();
}

export const getProfileValue = <T = JsonValue>(key: string) => getValue<T>(profile, key);
export const setProfileValue = (key: string, value: unknown) => setValue(profile, key, value);
export const getProjectValue = <T = JsonValue>(key: string) => getValue<T>(projectDocument(), key);
export const setProjectValue = (key: string, value: unknown) => setValue(projectDocument(), key, value);

// Started without waiting; a failure is only logged.
function startSet(set: (key: string, value: unknown) => Promise<void>, key: string, value: unknown): void {
  set(key, value).catch(logFailure("store " + key));
}

export function clearProjectStore(): void {
  projectDocument()?.clear().catch(logFailure("clear"));
}

const settings: [string, Ref<string>][] = [
  ["ctl_auto_reply", ctl_auto_reply],
  ["ctl_auto_fill", ctl_auto_fill],
  ["ctl_endian_mode", ctl_endian_mode],
  ["mcu_version", mcu_version],
  ["firmware_trans_type", firmware_trans_type],
  ["ymodem_buffer_size", ymodem_buffer_size],
  ["mcu_ota_auto", mcu_ota_auto],
];

function keyRecordOf(cloud: string): Ref<KeyRecord<string>> | undefined {
  switch (cloud) {
    case "joylink": return joylinkKey as Ref<KeyRecord<string>>;
    case "andlink": return andlinkKey as Ref<KeyRecord<string>>;
    case "zub": return zubKey as Ref<KeyRecord<string>>;
    case "linkkit": return linkkitKey as Ref<KeyRecord<string>>;
    default: return undefined;
  }
}

// A key the document lacks leaves the value in memory as it was.
export async function loadProject(): Promise<ProjectRecord> {
  const store = projectDocument();
  if (store) {
    const description = await getValue<ProjectRecord>(store, "description");
    if (description) currentProject.value = description;
    console.log("description.name: " + currentProject.value.name);
  }
  const key = await getValue<KeyRecord<string>>(store, "key");
  const record = keyRecordOf(currentProject.value.cloud);
  if (key && record) record.value = key;
  const storedThings = await getValue<Thing[]>(store, "things");
  if (storedThings) things.value = storedThings;
  user_input_scripts.value = await getValue<string>(store, "user_input_scripts");
  for (const [name, value] of settings) {
    const stored = await getValue<string>(store, name);
    if (stored !== undefined) value.value = stored;
  }
  return currentProject.value;
}

export const saveThings = () => startSet(setProjectValue, "things", things.value);
export const saveUserScripts = () => startSet(setProjectValue, "user_input_scripts", user_input_scripts.value);
export const saveKey = (record: KeyRecord<string>) => startSet(setProjectValue, "key", record);

function saveSettings(names: string[]): void {
  for (const [name, value] of settings) if (names.includes(name)) startSet(setProjectValue, name, value.value);
}
export const saveControlSettings = () => saveSettings(["ctl_auto_reply", "ctl_auto_fill", "ctl_endian_mode"]);
export const saveMcuOtaSettings = () =>
  saveSettings(["mcu_version", "firmware_trans_type", "ymodem_buffer_size", "mcu_ota_auto"]);

export function setCurrentProject(name: string): void {
  currentProjectName.value = name;
  startSet(setProfileValue, "cur_project_name", name);
}

export const projectExists = (name: string) => projectList.value.includes(name);

export async function createProject(name: string, record: ProjectRecord): Promise<void> {
  projectList.value.push(name);
  setCurrentProject(name);
  startSet(setProfileValue, "user", projectList.value);
  startSet(setProjectValue, "description", record);
  await loadProject();
}

function replaceEntries(from: string, to: string): number[] {
  const places: number[] = [];
  projectList.value.forEach((entry, i) => {
    if (entry === from) places.push(i);
  });
  for (const i of places) projectList.value[i] = to;
  return places;
}

export async function renameProject(oldName: string, newName: string, record: ProjectRecord): Promise<void> {
  const places = replaceEntries(oldName, newName);
  startSet(setProfileValue, "user", projectList.value);
  if (newName !== oldName) {
    try {
      await renameFile(projectFilePath(oldName), projectFilePath(newName));
    } catch (error) {
      // Keep list, open project and files in agreement: the project keeps its old name.
      logFailure("rename " + oldName)(error);
      for (const i of places) projectList.value[i] = oldName;
      startSet(setProfileValue, "user", projectList.value);
      return;
    }
    clearProjectStore();
  }
  console.log("renamed");
  setCurrentProject(newName);
  const reloaded = await loadProject();
  console.log("reloaded: " + reloaded.name);
  currentProject.value = record;
  startSet(setProjectValue, "description", record);
}

export function deleteProject(name: string): void {
  projectList.value = projectList.value.filter((entry) => entry !== name);
  startSet(setProfileValue, "user", projectList.value);
  removeFile(projectFilePath(name)).catch(logFailure("remove " + name));
}
