import { beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount } from "@vue/test-utils";
import { createI18n } from "vue-i18n";
import { createMemoryHistory, createRouter } from "vue-router";
import { ElButton, ElMenuItem, ElOption, ElSelect } from "element-plus";
import Header from "./Header.vue";
import Right from "./Right.vue";
import { portOpen, selectedPort } from "../console/console";
import { currentProject, defaultProjectRecord, projectForm } from "../state/projectState";
import { projectEditMode, projectFormVisible } from "../state/pageFlags";
import messages from "./messages";
import { host } from "../testing/fakeHost";

const calls = host.current.calls;
// The port list the host gives, set by each case.
const ports = { answer: (): unknown => [] as string[] };
host.current.answers.uart_update = () => ports.answer();

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);
vi.spyOn(console, "log").mockImplementation(() => {});

const stubs = { About: true, Open: true, New: true, DialogCtl: true };
const i18n = () => createI18n({ legacy: false, locale: "zh", messages });
const mountHeader = () => mount(Header, { global: { plugins: [i18n()], stubs } });
const optionValues = (w: ReturnType<typeof mountHeader>) => w.findAllComponents(ElOption).map((o) => o.props("value"));

beforeEach(() => {
  calls.length = 0;
  selectedPort.value = "";
  portOpen.value = false;
  currentProject.value = defaultProjectRecord();
});

describe("the port select", () => {
  it("replaces its options, the initial empty one too, each time its list opens", async () => {
    const w = mountHeader();
    expect(optionValues(w)).toEqual([""]);
    ports.answer = () => ["/dev/ttyS0", "/dev/ttyUSB0"];
    w.findComponent(ElSelect).vm.$emit("visible-change", true);
    await flushPromises();
    expect(optionValues(w)).toEqual(["/dev/ttyS0", "/dev/ttyUSB0"]);
    ports.answer = () => [];
    w.findComponent(ElSelect).vm.$emit("visible-change", false);
    await flushPromises();
    expect(optionValues(w)).toHaveLength(2);
    w.findComponent(ElSelect).vm.$emit("visible-change", true);
    await flushPromises();
    expect(optionValues(w)).toEqual([]);
  });

  it("keeps its options when the listing fails", async () => {
    const w = mountHeader();
    vi.spyOn(console, "error").mockImplementation(() => {});
    ports.answer = () => Promise.reject("no list");
    w.findComponent(ElSelect).vm.$emit("visible-change", true);
    await flushPromises();
    expect(optionValues(w)).toEqual([""]);
  });

  it("closes the port chosen before and leaves the new one closed", async () => {
    selectedPort.value = "COM3";
    portOpen.value = true;
    const w = mountHeader();
    w.findComponent(ElSelect).vm.$emit("change", "COM4");
    expect(selectedPort.value).toBe("COM4");
    await flushPromises();
    expect(calls).toEqual([{ cmd: "uart_close", args: { path: "COM3" } }]);
    expect(portOpen.value).toBe(false);
  });
});

describe("the project-name button", () => {
  it("does nothing on the default project", async () => {
    const w = mountHeader();
    await w.find(".app-project-name").trigger("click");
    expect(projectFormVisible.value).toBe(false);
  });

  it("opens the form in edit mode with the name before the first @", async () => {
    currentProject.value = { name: "a@b@9600@linkkit@json", baudrate: "9600", cloud: "linkkit", date_format: "json" };
    const w = mountHeader();
    const button = w.findAllComponents(ElButton).find((b) => b.classes("app-project-name"))!;
    expect(button.text()).toBe("a@b@9600@linkkit@json");
    await button.trigger("click");
    expect(projectForm.value).toEqual({ name: "a", baudrate: "9600", cloud: "linkkit", date_format: "json" });
    expect([projectEditMode.value, projectFormVisible.value]).toEqual([true, true]);
    projectFormVisible.value = false;
  });
});

describe("the view menu", () => {
  it.each([
    ["", false, "/test"],
    ["joylink", false, "/joylink_index"],
    ["linkkit", true, "/linkkit_index"],
    ["harmony", true, "/test"],
  ])("offers MCU OTA for a %j project: %s, and starts at %s", async (cloud, shown, start) => {
    currentProject.value = { name: "p", baudrate: "9600", cloud, date_format: "json" };
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: "/:p(.*)", component: {} }] });
    const w = mount(Right, { global: { plugins: [router] } });
    await flushPromises();
    const labels = w.findAllComponents(ElMenuItem).map((i) => i.text());
    expect(labels).toEqual(["基本指令", "控制指令", ...(shown ? ["MCU OTA"] : []), "自定义指令"]);
    expect(router.currentRoute.value.path).toBe(start);
  });
});
