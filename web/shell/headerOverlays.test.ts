import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount } from "@vue/test-utils";
import { createI18n } from "vue-i18n";
import { createMemoryHistory, createRouter } from "vue-router";
import { ElDropdown } from "element-plus";
import type { Ref } from "vue";
import Header from "./Header.vue";
import messages from "./messages";
import { currentProject, defaultProjectRecord, projectForm } from "../state/projectState";
import { aboutVisible, controlSettingsVisible, openDrawerVisible, projectEditMode, projectFormVisible } from "../state/pageFlags";
import { FakeHost, host } from "../testing/fakeHost";

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);
vi.spyOn(console, "log").mockImplementation(() => {});

async function mountHeader() {
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: "/:any(.*)*", component: { render: () => null } }] });
  await router.push("/test");
  const i18n = createI18n({ legacy: false, locale: "zh", messages });
  return mount(Header, { global: { plugins: [router, i18n] }, attachTo: document.body });
}

// The overlays are teleported to the body; each is found by its own class.
const built = (css: string) => document.querySelector(css) !== null;
const settle = async () => {
  // The overlay's code arrives by a dynamic import, then it mounts.
  await vi.dynamicImportSettled();
  await flushPromises();
};

beforeEach(() => {
  host.current = new FakeHost();
  currentProject.value = defaultProjectRecord();
  projectForm.value = defaultProjectRecord();
  for (const flag of [aboutVisible, openDrawerVisible, projectFormVisible, projectEditMode, controlSettingsVisible]) flag.value = false;
});

afterEach(() => {
  document.body.innerHTML = "";
});

describe("the toolbar's overlays", () => {
  it.each<[string, Ref<boolean>, string]>([
    ["About", aboutVisible, ".app-about-dialog"],
    ["Open", openDrawerVisible, ".app-open-drawer"],
    ["New", projectFormVisible, ".app-new-drawer"],
    ["DialogCtl", controlSettingsVisible, ".app-control-settings"],
  ])("%s is built on its first showing and kept once hidden", async (_, flag, css) => {
    await mountHeader();
    await settle();
    expect(built(css)).toBe(false);
    flag.value = true;
    await settle();
    expect(built(css)).toBe(true);
    flag.value = false;
    await settle();
    expect(built(css)).toBe(true);
  });

  it("New built by an edit returns on cancel to that first showing's values", async () => {
    currentProject.value = { name: "lamp@9600@linkkit@json", baudrate: "9600", cloud: "linkkit", date_format: "json" };
    const w = await mountHeader();
    await w.get(".app-project-name").trigger("click");
    await settle();
    const first = { name: "lamp", baudrate: "9600", cloud: "linkkit", date_format: "json" };
    expect(projectForm.value).toEqual(first);
    projectFormVisible.value = false;
    await settle();

    // A later showing is filled afresh by the toolbar; its reset still gives the first values.
    w.findComponent(ElDropdown).vm.$emit("command", "new");
    await settle();
    expect(projectForm.value).toEqual({ name: "", baudrate: "115200", cloud: "", date_format: "" });
    document.querySelector<HTMLButtonElement>(".app-new-drawer .app-form-cancel")!.click();
    await settle();
    expect(projectFormVisible.value).toBe(false);
    expect(projectForm.value).toEqual(first);
  });
});
