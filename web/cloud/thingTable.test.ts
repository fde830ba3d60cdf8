import { describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type DOMWrapper, type VueWrapper } from "@vue/test-utils";
import type { ComponentPublicInstance } from "vue";
import { handleImc } from "../protocol/dispatcher";
import { things, type Thing } from "../state/projectState";
import { ascii, hostCalls, resetCloudState, rows } from "../testing/cloudSupport";
import { RESTORE_SELECTION_DELAY_MS } from "./thingTable";
import CtlJson from "./CtlJson.vue";
import CtlRaw from "./CtlRaw.vue";

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);
vi.mock("../state/toast", async () => (await import("../testing/cloudSupport")).toastDouble);

// A large table: a change of one row must cost that row, not the table. Every component that
// renders again is recorded, and so is every row whose fields are read: all of them must be
// the changed row. Only a window of the lines exists, so the header's box and an edit must
// not depend on what those lines hold.

const ROWS = 2000;
const FILLED = 249; // the first row of tag 250

const updated: ComponentPublicInstance[] = [];
const recordUpdates = {
  updated(this: ComponentPublicInstance) {
    updated.push(this);
  },
};
const settle = async () => {
  await flushPromises();
  await new Promise((resolve) => setTimeout(resolve, 100));
  await flushPromises();
};

let w: VueWrapper;
const lines = () => w.findAll(".el-table__body-wrapper tbody tr");
// The table line of a row, found by its identifier; undefined while it is outside the window.
const identifierOf = (line: DOMWrapper<Element>) => {
  const cell = line.findAll("td")[2];
  return cell.find("input").exists() ? (cell.find("input").element as HTMLInputElement).value : cell.text();
};
const lineOf = (row: number) => lines().find((line) => identifierOf(line) === `m${row}`);
const valueOf = (row: number) => (lineOf(row)?.find(".app-thing-value input").element as HTMLInputElement | undefined)?.value;

async function scrollTo(row: number) {
  const wrap = w.find(".el-table__body-wrapper .el-scrollbar__wrap").element as HTMLElement;
  wrap.scrollTop = row * 33;
  wrap.dispatchEvent(new Event("scroll"));
  await settle();
}

const read = new Set<number>();
const watched = (row: Thing, index: number): Thing =>
  new Proxy(row, { get: (target, key, receiver) => (read.add(index), Reflect.get(target, key, receiver)) });

async function mountTable(view: typeof CtlRaw, format: "raw" | "json") {
  resetCloudState("linkkit", format);
  things.value = rows(
    ...Array.from({ length: ROWS }, (_, i) => ({
      name: format === "raw" ? (i % 250) + 1 : `m${i}`,
      identifier: `m${i}`,
      dataType: format === "raw" ? "uint8_t" : "int",
    })),
  ).map(watched);
  w = mount(view, { attachTo: document.body, global: { mixins: [recordUpdates] } });
  // The selection is restored once, a while after mounting: let it pass before counting.
  await new Promise((resolve) => setTimeout(resolve, RESTORE_SELECTION_DELAY_MS));
  await settle();
  expect(lines().length).toBeLessThan(100);
  // The first look-ups after the rows came build the handlers' indexes: the one walk allowed.
  handleImc(0x26, [0xfb, 0x01, 0x00]);
  handleImc(0x27, [0x01, ...ascii('{"none":0}')]);
  await settle();
  forget();
}
const forget = () => {
  updated.length = 0;
  read.clear();
};

// The components that rendered again, each as the row of the table line it sits in (-1: outside).
const updatedRows = () => {
  const shown = lines().map((line) => [line.element, Number(identifierOf(line).slice(1))] as const);
  return [...new Set(updated.map((c) => shown.find(([tr]) => tr.contains(c.$el as Node))?.[1] ?? -1))];
};

// Mounting 2000 rows takes seconds on a loaded machine.
describe("a table of 2000 rows", { timeout: 30_000 }, () => {
  it.each([
    ["raw", CtlRaw, 0x26, (value: number) => [0xfa, 0x01, value]],
    ["json", CtlJson, 0x27, (value: number) => [0x01, ...ascii(`{"m${FILLED}":${value}}`)]],
  ] as const)("%s: a fill of one row touches only that row, and nothing while it is out of sight", async (_, view, type, set) => {
    await mountTable(view, type === 0x26 ? "raw" : "json");
    handleImc(type, set(7));
    await settle();
    expect(lineOf(FILLED)).toBeUndefined();
    expect([updated, [...read]]).toEqual([[], [FILLED]]);
    expect(things.value[FILLED].dataValue).toBe(7);

    await scrollTo(FILLED - 5);
    expect(valueOf(FILLED)).toBe("7");
    forget();
    handleImc(type, set(8));
    await settle();
    expect([updatedRows(), [...read]]).toEqual([[FILLED], [FILLED]]);
    expect([valueOf(FILLED), valueOf(FILLED - 1), valueOf(FILLED + 1)]).toEqual(["8", "0", "0"]);
  });

  it("a double click edits one row and renders that row alone, also when the edit ends", async () => {
    await mountTable(CtlRaw, "raw");
    await lineOf(5)!.findAll("td")[2].trigger("dblclick");
    await settle();
    expect(lineOf(5)!.findAll("td input:not([type=checkbox])")).toHaveLength(4);
    expect(updatedRows()).toEqual([5]);
    forget();
    await lineOf(5)!.findAll("td input")[2].trigger("blur");
    await settle();
    expect(things.value[5].isEdit).toBe(false);
    expect(lineOf(5)!.findAll("td input:not([type=checkbox])")).toHaveLength(1);
    expect(updatedRows()).toEqual([5]);
  });

  it("a fill after a row was re-keyed finds the row by its new tag", async () => {
    await mountTable(CtlRaw, "raw");
    things.value[3].name = "250";
    handleImc(0x26, [0xfa, 0x01, 0x09]);
    await settle();
    expect([things.value[3].dataValue, things.value[FILLED].dataValue]).toEqual([9, 0]);
    expect(valueOf(3)).toBe("9");
  });

  // The header's box shown: "checked", "indeterminate" or "clear".
  const headerShows = () => {
    const box = w.find(".el-table__header-wrapper .el-checkbox");
    if (box.find(".is-indeterminate").exists()) return "indeterminate";
    return box.classes().includes("is-checked") ? "checked" : "clear";
  };
  const clickHeader = async () => {
    await w.find(".el-table__header-wrapper .el-checkbox input").trigger("click");
    await settle();
  };
  async function clickRow(row: number) {
    await scrollTo(row - 5);
    await lineOf(row)!.find(".el-checkbox input").trigger("click");
    await settle();
  }
  const checkedRows = () => things.value.flatMap((row, i) => (row._checked ? [i] : []));

  it.each([
    ["raw", CtlRaw],
    ["json", CtlJson],
  ] as const)("%s: the header's box follows every row, also those out of sight, and acts on all", async (format, view) => {
    await mountTable(view, format);
    await clickHeader();
    expect([headerShows(), checkedRows().length]).toEqual(["checked", ROWS]);
    await clickRow(1503);
    expect(lineOf(1503)!.find(".el-checkbox").classes()).not.toContain("is-checked");
    await scrollTo(0);
    expect([headerShows(), checkedRows().includes(1503)]).toEqual(["indeterminate", false]);

    await clickHeader();
    expect([headerShows(), checkedRows().length]).toEqual(["checked", ROWS]);
    await scrollTo(1500);
    expect(lineOf(1503)!.find(".el-checkbox").classes()).toContain("is-checked");
    await clickHeader();
    expect([headerShows(), checkedRows()]).toEqual(["clear", []]);

    for (const row of [1200, 1700, 1999]) await clickRow(row);
    await scrollTo(0);
    expect([headerShows(), checkedRows()]).toEqual(["indeterminate", [1200, 1700, 1999]]);
    await clickHeader();
    expect([headerShows(), checkedRows().length]).toEqual(["checked", ROWS]);
  });

  it("a click on a row's box renders that box and the header's alone", async () => {
    await mountTable(CtlRaw, "raw");
    await scrollTo(1695);
    forget();
    await lineOf(1700)!.find(".el-checkbox input").trigger("click");
    await settle();
    expect(updatedRows().sort()).toEqual([-1, 1700]);
    expect(
      updated
        .filter((c) => !w.find(".el-table__body-wrapper").element.contains(c.$el as Node))
        .every((c) => w.find(".el-table__header-wrapper").element.contains(c.$el as Node)),
    ).toBe(true);
  });

  it.each([
    ["raw", CtlRaw],
    ["json", CtlJson],
  ] as const)("%s: an edit whose row leaves the window ends there, keeping what was typed", async (format, view) => {
    await mountTable(view, format);
    await scrollTo(1695);
    await lineOf(1700)!.findAll("td")[1].trigger("dblclick");
    await settle();
    const input = lineOf(1700)!.findAll("td")[1].find("input");
    expect(document.activeElement).toBe(input.element);
    await input.setValue("t1700");
    await scrollTo(0);
    expect(things.value[1700]).toMatchObject({ name: "t1700", isEdit: false });
    await scrollTo(1695);
    expect(lineOf(1700)!.findAll("td input:not([type=checkbox])")).toHaveLength(1);
    expect(lineOf(1700)!.findAll("td")[1].text()).toBe("t1700");

    await w
      .findAll("button")
      .find((b) => b.text() === "保存")!
      .trigger("click");
    await settle();
    const stored = hostCalls.filter((c) => c.cmd === "plugin:store|set" && c.args.key === "things").at(-1)?.args.value as Thing[];
    expect(stored[1700]).toMatchObject({ name: "t1700", identifier: "m1700", isEdit: false });
  });
});
