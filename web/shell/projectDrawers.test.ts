import { beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { nextTick } from "vue";
import { createI18n } from "vue-i18n";
import { ElSelect } from "element-plus";
import { createMemoryHistory, createRouter, type Router } from "vue-router";
import New from "./New.vue";
import Open from "./Open.vue";
import About from "./About.vue";
import { deleteProjectEntry, formatsFor, MAX_NAME_BYTES, projectNameProblem } from "./projectDrawers";
import { storedProjectName } from "../state/projectName";
import {
  currentProject,
  currentProjectName,
  defaultProjectRecord,
  projectForm,
  projectList,
  things,
  type ProjectRecord,
} from "../state/projectState";
import { aboutVisible, openDrawerVisible, projectEditMode, projectFormVisible } from "../state/pageFlags";
import messages from "./messages";
import { appVersion } from "./startup";
import { errorToast } from "../state/toast";
import { FakeHost, host } from "../testing/fakeHost";
import { ensureRunning, waitFor } from "../testing/isolation";

vi.mock("../state/toast", () => ({ errorToast: vi.fn(), successToast: vi.fn() }));
vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);

const file = (name: string) => host.current.files.get(`user/${name}.json`);
const profile = () => host.current.files.get("profile.json");
const projectFiles = () => [...host.current.files.keys()].filter((k) => k.startsWith("user/"));
const record = (name: string, baudrate: string, cloud: string, date_format: string): ProjectRecord => ({
  name,
  baudrate,
  cloud,
  date_format,
});

let router: Router;

function mountView(view: typeof New | typeof Open | typeof About) {
  const i18n = createI18n({ legacy: false, locale: "zh", messages });
  return mount(view, { global: { plugins: [router, i18n] }, attachTo: document.body });
}

// The toolbar's two ways into the New drawer. These write page values, so they first check that
// the drawer's test still runs.
async function showNewForm(wrapper: VueWrapper) {
  ensureRunning(wrapper);
  Object.assign(projectForm.value, { name: "", baudrate: "115200", cloud: "", date_format: "" });
  projectEditMode.value = false;
  projectFormVisible.value = true;
  await nextTick();
}
async function showEditForm(wrapper: VueWrapper) {
  ensureRunning(wrapper);
  const r = currentProject.value;
  Object.assign(projectForm.value, { ...r, name: r.name.split("@")[0] });
  projectEditMode.value = true;
  projectFormVisible.value = true;
  await nextTick();
}

async function fill(wrapper: VueWrapper, values: Partial<ProjectRecord>) {
  ensureRunning(wrapper);
  Object.assign(projectForm.value, values);
  await flushPromises();
}

async function confirm(wrapper: VueWrapper) {
  await wrapper.get(".app-form-confirm").trigger("click");
  await flushPromises();
  await flushPromises();
}

const errors = (wrapper: VueWrapper) => wrapper.findAll(".el-form-item__error").map((e) => e.text());
// Messages show and go after the form item's short debounce.
const shownErrors = (wrapper: VueWrapper, expected: string[]) => waitFor(() => expect(errors(wrapper)).toEqual(expected));

// A project stored on disk and open, as after a restart.
async function openStored(list: string[], open: ProjectRecord, extra: Record<string, unknown> = {}) {
  host.current.file("profile.json", { cur_project_name: open.name, user: list });
  for (const name of list) {
    const [, baudrate, cloud, date_format] = name.split("@");
    const description = record(name, baudrate, cloud ?? "", date_format ?? "");
    host.current.file(`user/${name}.json`, { description, ...(name === open.name ? extra : {}) } as never);
  }
  projectList.value = [...list];
  currentProjectName.value = open.name;
  currentProject.value = { ...open };
}

beforeEach(async () => {
  host.current = new FakeHost();
  // First run: no profile.
  projectList.value = ["test@115200"];
  currentProjectName.value = undefined;
  currentProject.value = defaultProjectRecord();
  things.value = [];
  projectForm.value = defaultProjectRecord();
  for (const flag of [aboutVisible, openDrawerVisible, projectEditMode, projectFormVisible]) flag.value = false;
  vi.mocked(errorToast).mockClear();
  router = createRouter({ history: createMemoryHistory(), routes: [{ path: "/:any(.*)*", component: { render: () => null } }] });
  await router.push("/test");
});

describe("project names", () => {
  it("composes the stored name from the four fields", () => {
    expect(storedProjectName(record("a@b", "9600", "linkkit", "json"))).toBe("a@b@9600@linkkit@json");
  });

  const refused: [string, string][] = [
    ["a/b", "Name must not contain / or \\"],
    ["..\\x", "Name must not contain / or \\"],
    [".", "Name must not be . or .."],
    ["..", "Name must not be . or .."],
    ["lamp\n", "Name must not contain control characters"],
    ["a\u0000b", "Name must not contain control characters"],
    ["a\u007fb", "Name must not contain control characters"],
    ...[...'<>:"|?*'].map((c): [string, string] => [`a${c}b`, 'Name must not contain < > : " | ? *']),
    ...["CON", "con", "PRN", "AUX", "NUL", "COM1", "com9", "COM0", "LPT1", "LPT¹", "CONIN$", "nul.txt", "CON .x"].map(
      (n): [string, string] => [n, "Name is reserved by Windows"],
    ),
    ["x".repeat(MAX_NAME_BYTES + 1), "Name is too long"],
    ["灯".repeat(Math.floor(MAX_NAME_BYTES / 3) + 1), "Name is too long"],
  ];
  it.each(refused.map(([name, message]) => ({ name, message, shown: JSON.stringify(name).slice(0, 24) })))(
    "refuses $shown",
    ({ name, message }) => {
      expect(projectNameProblem(name)).toBe(message);
    },
  );

  const taken = ["lamp", "a@b", "灯 1", "...", ".x", "COM10", "CONSOLE", "xCON", "lamp.", "x".repeat(MAX_NAME_BYTES)];
  it.each(taken.map((name) => ({ name, shown: JSON.stringify(name).slice(0, 24) })))("takes $shown", ({ name }) => {
    expect(projectNameProblem(name)).toBeUndefined();
  });

  it("keeps the longest stored file name within 255 bytes", () => {
    const name = storedProjectName(record("x".repeat(MAX_NAME_BYTES), "115200", "linkkit", "json"));
    expect(new TextEncoder().encode(name + ".json").length).toBeLessThanOrEqual(255);
  });

  it.each([
    ["zub", ["json", "raw"]],
    ["linkkit", ["json", "raw"]],
    ["joylink", ["json", "raw"]],
    ["aws", ["json", "tlv"]],
    ["harmony", ["json", "tlv"]],
    ["andlink", ["json"]],
    ["", []],
  ])("offers formats for cloud %j", (cloud, formats) => {
    expect(formatsFor(cloud)).toEqual(formats);
  });
});

describe("New drawer", () => {
  it("shows each failing rule under its field and stays open", async () => {
    const log = vi.spyOn(console, "log");
    const wrapper = mountView(New);
    await showNewForm(wrapper);
    await confirm(wrapper);
    await shownErrors(wrapper, ["Please input name", "Please select cloud", "Please select format"]);
    expect(log).toHaveBeenCalledWith("error submit!", expect.objectContaining({ name: expect.anything() }));
    expect(projectFormVisible.value).toBe(true);
    expect(projectList.value).toEqual(["test@115200"]);
    expect(host.current.files.size).toBe(0);
  });

  it("tests the name when it loses focus and refuses a bad one on confirm", async () => {
    const wrapper = mountView(New);
    await showNewForm(wrapper);
    const input = wrapper.get(".app-form-name input");
    await input.setValue("a/b");
    await input.trigger("blur");
    await flushPromises();
    await shownErrors(wrapper, ["Name must not contain / or \\"]);
    await fill(wrapper, { cloud: "linkkit", date_format: "json" });
    await confirm(wrapper);
    expect(projectFormVisible.value).toBe(true);
    expect(host.current.files.size).toBe(0);
  });

  it("creates lamp@9600@linkkit@json on a first run and routes to it 500 ms later", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const wrapper = mountView(New);
    await showNewForm(wrapper);
    await fill(wrapper, { name: "lamp", baudrate: "9600", cloud: "linkkit", date_format: "json" });
    await confirm(wrapper);

    const lamp = record("lamp@9600@linkkit@json", "9600", "linkkit", "json");
    expect(projectFormVisible.value).toBe(false);
    expect(profile()).toEqual({ cur_project_name: lamp.name, user: ["test@115200", lamp.name] });
    expect(file(lamp.name)).toEqual({ description: lamp });
    expect(currentProject.value).toEqual(lamp);
    await vi.advanceTimersByTimeAsync(499);
    expect(router.currentRoute.value.path).toBe("/test");
    await vi.advanceTimersByTimeAsync(1);
    expect(router.currentRoute.value.path).toBe("/linkkit_index");
    // Reset to the values of the first showing.
    expect(projectForm.value).toEqual(record("", "115200", "", ""));
  });

  it.each([
    ["the same name", "lamp"],
    ["a name that differs only in letter case", "LAMP"],
  ])("refuses %s as an existing project", async (_, name) => {
    await openStored(["test@115200", "lamp@9600@linkkit@json"], record("lamp@9600@linkkit@json", "9600", "linkkit", "json"));
    const before = structuredClone([...host.current.files]);
    const wrapper = mountView(New);
    await showNewForm(wrapper);
    await fill(wrapper, { name, baudrate: "9600", cloud: "linkkit", date_format: "json" });
    await confirm(wrapper);
    expect(errorToast).toHaveBeenCalledWith("项目已经存在！");
    expect(projectFormVisible.value).toBe(true);
    expect(projectForm.value.name).toBe(name);
    expect([...host.current.files]).toEqual(before);
    expect(projectList.value).toEqual(["test@115200", "lamp@9600@linkkit@json"]);
  });

  it("keeps a format the new cloud kind does not offer", async () => {
    const wrapper = mountView(New);
    await showNewForm(wrapper);
    await fill(wrapper, { name: "x", cloud: "zub", date_format: "raw" });
    await fill(wrapper, { cloud: "andlink" });
    expect(projectForm.value.date_format).toBe("raw");
    await confirm(wrapper);
    expect(projectList.value).toEqual(["test@115200", "x@115200@andlink@raw"]);
  });

  it("locks cloud kind and format in edit mode", async () => {
    await openStored(["lamp@9600@linkkit@json"], record("lamp@9600@linkkit@json", "9600", "linkkit", "json"));
    const wrapper = mountView(New);
    await showEditForm(wrapper);
    const disabled = (c: string) => wrapper.find(`${c} .is-disabled`).exists();
    expect([disabled(".app-form-cloud"), disabled(".app-form-format"), disabled(".app-form-baudrate")]).toEqual([true, true, false]);
  });

  it("renames the open project to its new speed with every key, without a route", async () => {
    const lamp = record("lamp@9600@linkkit@json", "9600", "linkkit", "json");
    const things = [{ _checked: false, name: "1", identifier: "on", dataType: "bool", dataValue: 0 }];
    await openStored(["test@115200", lamp.name, "desk@9600@zub@raw"], lamp, { things, ctl_auto_reply: "N" });
    const wrapper = mountView(New);
    await showEditForm(wrapper);
    expect(projectForm.value).toEqual({ ...lamp, name: "lamp" });
    await fill(wrapper, { baudrate: "115200" });
    await confirm(wrapper);

    const renamed = record("lamp@115200@linkkit@json", "115200", "linkkit", "json");
    expect(file(lamp.name)).toBeUndefined();
    expect(file(renamed.name)).toEqual({ description: renamed, things, ctl_auto_reply: "N" });
    expect(profile()).toEqual({ cur_project_name: renamed.name, user: ["test@115200", renamed.name, "desk@9600@zub@raw"] });
    expect(currentProject.value).toEqual(renamed);
    expect(router.currentRoute.value.path).toBe("/test");
    expect(projectFormVisible.value).toBe(false);
  });

  it("refuses to rename onto another existing project", async () => {
    const lamp = record("lamp@9600@linkkit@json", "9600", "linkkit", "json");
    await openStored([lamp.name, "desk@9600@linkkit@json"], lamp);
    const wrapper = mountView(New);
    await showEditForm(wrapper);
    await fill(wrapper, { name: "desk" });
    await confirm(wrapper);
    expect(errorToast).toHaveBeenCalledWith("项目已经存在！");
    expect(projectFormVisible.value).toBe(true);
    expect(file(lamp.name)).toEqual({ description: lamp });
    expect(currentProjectName.value).toBe(lamp.name);
  });

  it.each([
    ["an unchanged form keeps the name", "lamp@9600@linkkit@json", "lamp", "lamp@9600@linkkit@json"],
    ["a name with @ is cut at its first @", "a@b@9600@linkkit@json", "a", "a@9600@linkkit@json"],
    ["a change of letter case only is a rename", "lamp@9600@linkkit@json", "Lamp", "Lamp@9600@linkkit@json"],
  ])("edit: %s", async (_, stored, typed, result) => {
    await openStored([stored], record(stored, "9600", "linkkit", "json"), { mcu_version: "1.0" });
    const wrapper = mountView(New);
    await showEditForm(wrapper);
    expect(projectForm.value.name).toBe(stored.split("@")[0]);
    await fill(wrapper, { name: typed });
    await confirm(wrapper);
    expect(errorToast).not.toHaveBeenCalled();
    expect(projectFiles()).toEqual([`user/${result}.json`]);
    expect(file(result)).toEqual({ description: record(result, "9600", "linkkit", "json"), mcu_version: "1.0" });
    expect(projectList.value).toEqual([result]);
  });

  it("the toolbar's filling shows no messages; a choice tests its rule", async () => {
    const wrapper = mountView(New);
    await showNewForm(wrapper);
    await fill(wrapper, { name: "lamp", baudrate: "9600", cloud: "linkkit", date_format: "json" });
    // Closed beside the drawer, then "新建" again: the toolbar empties the fields.
    projectFormVisible.value = false;
    await showNewForm(wrapper);
    await new Promise((resolve) => setTimeout(resolve, 150));
    expect(errors(wrapper)).toEqual([]);
    expect(wrapper.findAll(".el-form-item.is-error, .el-form-item.is-success")).toEqual([]);

    await confirm(wrapper);
    await shownErrors(wrapper, ["Please input name", "Please select cloud", "Please select format"]);
    projectForm.value.cloud = "aws";
    wrapper.findAllComponents(ElSelect)[1].vm.$emit("change", "aws");
    await shownErrors(wrapper, ["Please input name", "Please select format"]);
  });

  it("cancel hides the drawer and returns the form to its first showing, messages cleared", async () => {
    const wrapper = mountView(New);
    await showNewForm(wrapper);
    await confirm(wrapper);
    await shownErrors(wrapper, ["Please input name", "Please select cloud", "Please select format"]);
    await fill(wrapper, { name: "x", baudrate: "9600", cloud: "aws" });
    await wrapper.get(".app-form-cancel").trigger("click");
    await flushPromises();
    expect(projectFormVisible.value).toBe(false);
    expect(projectForm.value).toEqual(record("", "115200", "", ""));
    await shownErrors(wrapper, []);
    expect(wrapper.findAll(".el-form-item.is-error, .el-form-item.is-success")).toEqual([]);
  });
});

describe("Open drawer", () => {
  const names = ["test@115200", "lamp@9600@linkkit@json", "desk@9600@zub@raw"];
  const entries = (wrapper: VueWrapper) => wrapper.findAll(".app-project-entry").map((e) => e.findAll("button").map((b) => b.text()));

  it("offers 删除 beside every entry but the open project's, and deletes at once", async () => {
    await openStored(names, record(names[1], "9600", "linkkit", "json"));
    const wrapper = mountView(Open);
    openDrawerVisible.value = true;
    await nextTick();
    expect(entries(wrapper)).toEqual([[names[0], "删除"], [names[1]], [names[2], "删除"]]);
    expect(wrapper.findAll(".app-project-entry")[1].get("button").classes()).toContain("el-button--primary");

    await wrapper.findAll(".app-project-entry")[2].get(".app-project-delete").trigger("click");
    await flushPromises();
    expect(entries(wrapper)).toEqual([[names[0], "删除"], [names[1]]]);
    expect(file(names[2])).toBeUndefined();
    expect(profile()?.user).toEqual(names.slice(0, 2));
    expect(openDrawerVisible.value).toBe(true);

    deleteProjectEntry(names[1]);
    await flushPromises();
    expect(projectList.value).toEqual(names.slice(0, 2));
    expect(file(names[1])).toBeDefined();
  });

  it("opens an entry: loads it, shows its start view, then hides the drawer", async () => {
    await openStored(names, record(names[1], "9600", "linkkit", "json"));
    const wrapper = mountView(Open);
    openDrawerVisible.value = true;
    await nextTick();
    await wrapper.findAll(".app-project-entry")[2].get("button").trigger("click");
    await flushPromises();
    expect(currentProject.value).toEqual(record(names[2], "9600", "zub", "raw"));
    expect(profile()?.cur_project_name).toBe(names[2]);
    expect(router.currentRoute.value.path).toBe("/zub_index");
    expect(openDrawerVisible.value).toBe(false);
  });

  it("reloads the open project from its file when its own entry is clicked", async () => {
    const stored = [{ _checked: false, name: "1", identifier: "on", dataType: "bool", dataValue: 0 }];
    await openStored(names, record(names[1], "9600", "linkkit", "json"), { things: stored });
    things.value = [{ ...stored[0], dataValue: 1 }];
    const wrapper = mountView(Open);
    openDrawerVisible.value = true;
    await nextTick();
    await wrapper.findAll(".app-project-entry")[1].get("button").trigger("click");
    await flushPromises();
    expect(things.value).toEqual(stored);
    expect(router.currentRoute.value.path).toBe("/linkkit_index");
  });
});

describe("About dialog", () => {
  it("shows the version under the title 设置", async () => {
    appVersion.value = "1.0.1";
    const wrapper = mountView(About);
    aboutVisible.value = true;
    await nextTick();
    expect(wrapper.get(".el-dialog__title").text()).toBe("设置");
    expect(wrapper.get(".el-dialog__body").text()).toBe("版本 1.0.1");
    expect(document.querySelector(".app-about-dialog .el-dialog .el-dialog__body")).not.toBeNull();
  });
});
