import { copyFile, removeFile, Store } from "../host";
import type { Ref } from "vue";
import {
  controlSettingNames,
  credentialKindOf,
  currentProject,
  mcuOtaSettingNames,
  currentProjectName,
  projectList,
  settingValues,
  things,
  user_input_scripts,
  type JsonValue,
  type KeyRecord,
  type ProjectRecord,
  type SettingName,
  type Thing,
} from "./projectState";
import { settingsOfName } from "./projectName";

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

// Stored members are read by their type: a member of another type counts as absent (the
// file keeps it until that member is saved again), so a hand-edited or damaged file can
// never break the page.
type JsonObject = { [key: string]: JsonValue };
const isJsonObject = (value: unknown): value is JsonObject => typeof value === "object" && value !== null && !Array.isArray(value);
const asText = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);
const asObject = (value: unknown): JsonObject | undefined => (isJsonObject(value) ? value : undefined);
// A list keeps its texts; a member that is no list is absent.
const asTextList = (value: unknown): string[] | undefined =>
  Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : undefined;
// A thing model keeps its rows that are objects.
const asThings = (value: unknown): Thing[] | undefined =>
  Array.isArray(value) ? (value.filter(isJsonObject) as unknown as Thing[]) : undefined;

// A description that is an object gives a whole record: a field that is not text is taken
// from the project's name (entry) as the New drawer composes it, name@baudrate@cloud@format.
function asProjectRecord(value: unknown, entry: string): ProjectRecord | undefined {
  if (!isJsonObject(value)) return undefined;
  const fromEntry = settingsOfName(entry);
  return {
    name: asText(value.name) ?? entry,
    baudrate: asText(value.baudrate) ?? fromEntry.baudrate,
    cloud: asText(value.cloud) ?? fromEntry.cloud,
    date_format: asText(value.date_format) ?? fromEntry.date_format,
  };
}

// The open project's document as it is when an operation starts.
function projectDocument(): Store | undefined {
  const name = currentProjectName.value;
  return name ? new Store(projectFilePath(name)) : undefined;
}

async function getValue<T>(store: Store | undefined, key: string): Promise<T | undefined> {
  return store ? present<T>(await store.get(key)) : undefined;
}

async function getTyped<T>(store: Store | undefined, key: string, as: (value: unknown) => T | undefined) {
  const value = await getValue<unknown>(store, key);
  return value === undefined ? undefined : as(value);
}

async function setValue(store: Store | undefined, key: string, value: unknown): Promise<void> {
  if (!store || value === undefined) return;
  await store.set(key, value);
  await store.save();
}

export const getProfileValue = <T = JsonValue>(key: string) => getValue<T>(profile, key);
export const setProfileValue = (key: string, value: unknown) => setValue(profile, key, value);
export const getProjectValue = <T = JsonValue>(key: string) => getValue<T>(projectDocument(), key);
// The profile's members as start-up reads them.
export const getProfileText = (key: string) => getTyped(profile, key, asText);
export const getProfileList = (key: string) => getTyped(profile, key, asTextList);
export const setProjectValue = (key: string, value: unknown) => setValue(projectDocument(), key, value);

// Started without waiting; a failure is only logged.
function startSet(set: (key: string, value: unknown) => Promise<void>, key: string, value: unknown): void {
  set(key, value).catch(logFailure("store " + key));
}

export function clearProjectStore(): void {
  projectDocument()?.clear().catch(logFailure("clear"));
}

const settings = Object.entries(settingValues) as [SettingName, Ref<string>][];

// A key the document lacks leaves the value in memory as it was.
export async function loadProject(): Promise<ProjectRecord> {
  const entry = currentProjectName.value;
  const store = projectDocument();
  if (store) {
    const description = await getTyped(store, "description", (v) => asProjectRecord(v, entry ?? ""));
    if (description) currentProject.value = description;
    console.log("description.name: " + currentProject.value.name);
  }
  const key = await getTyped(store, "key", asObject);
  const credentials = credentialKindOf(currentProject.value.cloud);
  if (key && credentials) credentials.record.value = key;
  const storedThings = await getTyped(store, "things", asThings);
  if (storedThings) things.value = storedThings;
  user_input_scripts.value = await getTyped(store, "user_input_scripts", asText);
  for (const [name, value] of settings) {
    const stored = await getTyped(store, name, asText);
    if (stored !== undefined) value.value = stored;
  }
  return currentProject.value;
}

export const saveThings = () => startSet(setProjectValue, "things", things.value);
export const saveUserScripts = () => startSet(setProjectValue, "user_input_scripts", user_input_scripts.value);
export const saveKey = (record: KeyRecord<string>) => startSet(setProjectValue, "key", record);

function saveSettings(names: readonly SettingName[]): void {
  for (const [name, value] of settings) if (names.includes(name)) startSet(setProjectValue, name, value.value);
}
export const saveControlSettings = () => saveSettings(controlSettingNames);
export const saveMcuOtaSettings = () => saveSettings(mcuOtaSettingNames);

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

// A crash at any step leaves the project reachable under its old or its new name: first
// the file's bytes go to the new name (members the page does not know included) and the
// description is rewritten there, then the profile names it (list and open project in one
// save), and only then does the old file go. Nothing else in the list changes. The removed
// document is forgotten by the store, so it never comes back. A file the store cannot read
// arrives as it is, and the description's save keeps its bytes beside the new file.
export async function renameProject(oldName: string, newName: string, record: ProjectRecord): Promise<void> {
  if (newName === oldName) {
    replaceEntries(oldName, newName);
    startSet(setProfileValue, "user", projectList.value);
    await finishRename(newName, record);
    return;
  }
  const from = projectFilePath(oldName);
  const to = projectFilePath(newName);
  const failed = logFailure("rename " + oldName);
  try {
    // A file of the new name that no entry lists holds nothing of this project: replaced.
    await copyFile(from, to);
  } catch (error) {
    failed(error);
    return;
  }
  // Nothing names the new file then: the project keeps its old name, list and files.
  const abandon = (error: unknown) => {
    failed(error);
    removeFile(to).catch(() => {});
  };
  try {
    const moved = new Store(to);
    await moved.set("description", record);
    await moved.save();
  } catch (error) {
    abandon(error);
    return;
  }
  const places = replaceEntries(oldName, newName);
  currentProjectName.value = newName;
  try {
    await saveProfileNaming(newName);
  } catch (error) {
    for (const i of places) projectList.value[i] = oldName;
    currentProjectName.value = oldName;
    saveProfileNaming(oldName).catch(logFailure("store user"));
    abandon(error);
    return;
  }
  await removeFile(from).catch(logFailure("remove " + oldName));
  await finishRename(newName, record);
}

// The list and the open project in one save of the profile.
async function saveProfileNaming(current: string): Promise<void> {
  await profile.set("user", projectList.value);
  await profile.set("cur_project_name", current);
  await profile.save();
}

async function finishRename(newName: string, record: ProjectRecord): Promise<void> {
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
