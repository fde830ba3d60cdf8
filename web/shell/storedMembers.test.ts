// Stored members of the wrong type: what start-up and loading read from them, what the
// Open drawer and the toolbar then show, and that creating a project still works.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount } from "@vue/test-utils";
import { nextTick, ref } from "vue";
import { createI18n } from "vue-i18n";
import { createMemoryHistory, createRouter, type Router } from "vue-router";
import { FakeHost, host } from "../testing/fakeHost";

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);
vi.mock("../state/toast", () => ({ errorToast: vi.fn(), successToast: vi.fn() }));
// The toolbar's serial side is not what these tests are about.
vi.mock("../console/console", () => ({
  startConsole: vi.fn(),
  listPorts: vi.fn(async () => []),
  portOpen: ref(false),
  choosePort: vi.fn(),
  switchPort: vi.fn(),
}));

import Open from "./Open.vue";
import Header from "./Header.vue";
import { startPage } from "./startup";
import { loadProject } from "../state/projectStore";
import { confirmProjectForm, type ProjectFormHandle } from "./projectDrawers";
import {
  ctl_auto_reply,
  currentProject,
  currentProjectName,
  defaultProjectRecord,
  linkkitKey,
  mcu_version,
  projectForm,
  projectList,
  things,
  user_input_scripts,
  type ProjectRecord,
} from "../state/projectState";
import { openDrawerVisible, projectEditMode, projectFormVisible } from "../state/pageFlags";
import messages from "./messages";

const lamp = "lamp@9600@linkkit@json";
const lampRecord: ProjectRecord = { name: lamp, baudrate: "9600", cloud: "linkkit", date_format: "json" };
const thing = { _checked: false, name: "name", identifier: "on", dataType: "bool", dataValue: 1 };
const desk: ProjectRecord = { name: "desk@38400@zub@raw", baudrate: "38400", cloud: "zub", date_format: "raw" };

let router: Router;

function mountView(view: typeof Open | typeof Header) {
  const i18n = createI18n({ legacy: false, locale: "zh", messages });
  const wrapper = mount(view, { global: { plugins: [router, i18n] }, attachTo: document.body });
  return wrapper;
}

async function openDrawerEntries(): Promise<string[]> {
  const wrapper = mountView(Open);
  openDrawerVisible.value = true;
  await nextTick();
  const names = wrapper.findAll(".app-project-entry").map((e) => e.get("button").text());
  openDrawerVisible.value = false;
  return names;
}

// The New drawer's confirm with the form as the user filled it.
async function createThroughDrawer(record: ProjectRecord) {
  const [name] = record.name.split("@");
  Object.assign(projectForm.value, { ...record, name });
  projectEditMode.value = false;
  projectFormVisible.value = true;
  const form = { validate: (async () => true) as never, resetFields: () => {} } as ProjectFormHandle;
  await confirmProjectForm(form, () => {});
  await flushPromises();
  await flushPromises();
}

beforeEach(async () => {
  host.current = new FakeHost();
  currentProjectName.value = "";
  projectList.value = [];
  currentProject.value = defaultProjectRecord();
  things.value = [];
  user_input_scripts.value = "";
  ctl_auto_reply.value = "Y";
  mcu_version.value = "";
  linkkitKey.value = { pk: "" };
  openDrawerVisible.value = false;
  projectFormVisible.value = false;
  router = createRouter({ history: createMemoryHistory(), routes: [{ path: "/:any(.*)*", component: { render: () => null } }] });
  await router.push("/test");
  // The fake host has no version: start-up logs that and goes on.
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("a profile's members by type", () => {
  const stored = { [`user/${lamp}.json`]: { description: lampRecord, mcu_version: "2.0" } };
  it.each([
    // what "user" holds → the list start-up reads, and whether the open project is loaded
    ["a text", lamp, ["test@115200"], false],
    ["an object", { [lamp]: lamp }, ["test@115200"], false],
    ["a number", 7, ["test@115200"], false],
    ["true", true, ["test@115200"], false],
    ["a list holding non-texts", [1, null, { x: 1 }, lamp, ["y"], true], [lamp], true],
    ["a list of non-texts only", [1, null], [], true],
    ["a list of texts", ["test@115200", lamp], ["test@115200", lamp], true],
  ] as const)('"user" as %s', async (_what, user, list, loaded) => {
    host.current.file("profile.json", { cur_project_name: lamp, user: user as never });
    for (const [path, doc] of Object.entries(stored)) host.current.file(path, doc as never);
    const before = structuredClone(host.current.files.get("profile.json"));

    await startPage();
    expect(projectList.value).toEqual(list);
    expect(await openDrawerEntries()).toEqual(list);
    expect(currentProject.value).toEqual(loaded ? lampRecord : defaultProjectRecord());
    expect(mcu_version.value).toBe(loaded ? "2.0" : "");
    // Reading changes no file.
    expect(host.current.files.get("profile.json")).toEqual(before);

    await createThroughDrawer(desk);
    expect(projectList.value).toEqual([...list, desk.name]);
    expect(host.current.files.get("profile.json")).toEqual({ cur_project_name: desk.name, user: [...list, desk.name] });
    expect(host.current.files.get(`user/${desk.name}.json`)).toEqual({ description: desk });
    expect(currentProject.value).toEqual(desk);
    expect(await openDrawerEntries()).toEqual([...list, desk.name]);
  });

  it.each([
    ["a number", 5],
    ["an object", { name: lamp }],
    ["a list", [lamp]],
  ] as const)('"cur_project_name" as %s is unset', async (_what, cur) => {
    host.current.file("profile.json", { cur_project_name: cur as never, user: ["test@115200", lamp] });
    await startPage();
    expect(currentProjectName.value).toBeUndefined();
    expect(projectList.value).toEqual(["test@115200", lamp]);
    expect(currentProject.value).toEqual(defaultProjectRecord());
    await createThroughDrawer(desk);
    expect(host.current.files.get("profile.json")).toEqual({ cur_project_name: desk.name, user: ["test@115200", lamp, desk.name] });
  });
});

describe("a project document's members by type", () => {
  async function load(entry: string, doc: Record<string, unknown>) {
    host.current.file(`user/${entry}.json`, doc as never);
    currentProjectName.value = entry;
    await loadProject();
  }

  it.each([
    // the stored "description" → the record that becomes currentProject
    ["a text", lamp, lamp, defaultProjectRecord()],
    ["a number", 1, lamp, defaultProjectRecord()],
    ["a list", [lampRecord], lamp, defaultProjectRecord()],
    ["an object of non-text fields", { name: 5, baudrate: 9600, cloud: ["linkkit"], date_format: null }, lamp, lampRecord],
    ["an object lacking fields", { cloud: "linkkit" }, lamp, lampRecord],
    ["an empty object", {}, lamp, lampRecord],
    ["an empty object, entry without parts", {}, "plain", { name: "plain", baudrate: "", cloud: "", date_format: "" }],
    ["a whole record", lampRecord, lamp, lampRecord],
  ] as const)('"description" as %s', async (_what, description, entry, shown) => {
    await load(entry, { description });
    expect(currentProject.value).toEqual(shown);

    // The project-name button shows the name and opens the edit form without throwing.
    const header = mountView(Header);
    await nextTick();
    const button = header.get(".app-project-name");
    expect(button.text()).toBe(shown.name);
    await button.trigger("click");
    if (shown.name !== "test@115200") {
      expect(projectFormVisible.value).toBe(true);
      expect(projectForm.value).toEqual({ ...shown, name: shown.name.split("@")[0] });
    }
    // The file stays as it was.
    expect(host.current.files.get(`user/${entry}.json`)).toEqual({ description });
  });

  it.each([
    ["key", "a text", "PK", () => linkkitKey.value, { pk: "" }],
    ["key", "a list", [{ pk: "PK" }], () => linkkitKey.value, { pk: "" }],
    ["key", "an object", { pk: "PK" }, () => linkkitKey.value, { pk: "PK" }],
    ["things", "an object", { 0: thing }, () => things.value, []],
    ["things", "a text", "[]", () => things.value, []],
    ["things", "a list with non-objects", [1, "x", null, [thing], thing], () => things.value, [thing]],
    ["user_input_scripts", "a number", 5, () => user_input_scripts.value, undefined],
    ["user_input_scripts", "a list", ["a"], () => user_input_scripts.value, undefined],
    ["user_input_scripts", "a text", "s", () => user_input_scripts.value, "s"],
    ["ctl_auto_reply", "true", true, () => ctl_auto_reply.value, "Y"],
    ["ctl_auto_reply", "a list", ["N"], () => ctl_auto_reply.value, "Y"],
    ["ctl_auto_reply", "a text", "N", () => ctl_auto_reply.value, "N"],
    ["mcu_version", "a number", 2, () => mcu_version.value, ""],
    ["mcu_version", "an object", { v: "2" }, () => mcu_version.value, ""],
  ] as const)('"%s" as %s', async (key, _what, value, read, shown) => {
    await load(lamp, { description: lampRecord, [key]: value });
    expect(read()).toEqual(shown);
  });
});
