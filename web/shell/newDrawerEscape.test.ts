// Escape closes the New drawer also with the focus on one of its selects.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount } from "@vue/test-utils";
import { createI18n } from "vue-i18n";
import { createMemoryHistory, createRouter } from "vue-router";
import New from "./New.vue";
import messages from "./messages";
import { projectForm } from "../state/projectState";
import { projectEditMode, projectFormVisible } from "../state/pageFlags";

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);

async function showForm(editMode: boolean) {
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: "/:any(.*)*", component: { render: () => null } }] });
  const i18n = createI18n({ legacy: false, locale: "zh", messages });
  mount(New, { global: { plugins: [router, i18n] }, attachTo: document.body });
  projectForm.value = { name: "lamp", baudrate: "9600", cloud: "linkkit", date_format: "json" };
  projectEditMode.value = editMode;
  projectFormVisible.value = true;
  await flushPromises();
}

const field = (name: string) => document.querySelector<HTMLInputElement>(`.app-new-drawer .app-form-${name} input`)!;
const listShown = (name: string) => field(name).getAttribute("aria-expanded") === "true";

async function escapeOn(input: HTMLInputElement) {
  input.focus();
  input.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", code: "Escape", bubbles: true, cancelable: true }));
  await flushPromises();
}

beforeEach(() => {
  projectFormVisible.value = false;
});
afterEach(() => {
  document.body.innerHTML = "";
});

describe("Escape in the New drawer", () => {
  it.each([
    ["baudrate", false],
    ["cloud", false],
    ["format", false],
    ["baudrate", true],
  ])("closes it from the %s select with its list closed (edit mode %s), leaving the form as it was", async (name, edit) => {
    await showForm(edit);
    await escapeOn(field(name));
    expect(projectFormVisible.value).toBe(false);
    expect(projectForm.value).toEqual({ name: "lamp", baudrate: "9600", cloud: "linkkit", date_format: "json" });
  });

  it.each(["baudrate", "cloud", "format"])("from the %s select with its list open, closes the list first", async (name) => {
    await showForm(false);
    field(name).click();
    await flushPromises();
    expect(listShown(name)).toBe(true);
    await escapeOn(field(name));
    expect(listShown(name)).toBe(false);
    expect(projectFormVisible.value).toBe(true);
    await escapeOn(field(name));
    expect(projectFormVisible.value).toBe(false);
  });
});
