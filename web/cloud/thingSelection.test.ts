import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { computed, effectScope, toRaw } from "vue";
import { things } from "../state/projectState";
import { resetCloudState, rows } from "../testing/cloudSupport";
import { addRow, deleteCheckedRows } from "./thingTable";
import { headerState, useThingSelection } from "./thingSelection";

it.each([
  [0, 2000, "clear"],
  [1, 2000, "indeterminate"],
  [1999, 2000, "indeterminate"],
  [2000, 2000, "checked"],
  [0, 0, "clear"],
] as const)("headerState(%i of %i) is %s", (selected, total, state) => {
  expect(headerState(selected, total)).toBe(state);
});

describe("useThingSelection over 2000 rows", () => {
  const all = computed(() => things.value.map((row) => toRaw(row)));
  let s: ReturnType<typeof useThingSelection>;
  let scope = effectScope();
  const checked = () => things.value.flatMap((row, i) => (row._checked ? [i] : []));
  beforeEach(() => {
    resetCloudState("linkkit", "raw");
    things.value = rows(...Array.from({ length: 2000 }, (_, i) => ({ identifier: `m${i}` })));
    scope = effectScope();
    s = scope.run(() => useThingSelection(all))!;
  });
  afterEach(() => scope.stop());

  it("counts every row for the header, and its click decides from all of them", () => {
    s.toggleAll();
    expect([s.header.value, checked().length]).toEqual(["checked", 2000]);
    s.selectRow(all.value[1503], false);
    expect([s.header.value, checked().includes(1503)]).toEqual(["indeterminate", false]);
    s.toggleAll();
    expect([s.header.value, checked().length]).toEqual(["checked", 2000]);
    s.toggleAll();
    expect([s.header.value, checked()]).toEqual(["clear", []]);
    for (const i of [1200, 1700, 1999]) s.selectRow(all.value[i], true);
    expect([s.header.value, checked()]).toEqual(["indeterminate", [1200, 1700, 1999]]);
    s.toggleAll();
    expect(s.header.value).toBe("checked");
  });

  it("checks rows sharing an identifier together but shows only the line clicked", () => {
    things.value[5].identifier = "m1700";
    s.selectRow(all.value[1700], true);
    expect([checked(), s.isSelected(all.value[5]), s.isSelected(things.value[1700])]).toEqual([[5, 1700], false, true]);
    s.selectRow(things.value[1700], false);
    expect([checked(), s.header.value]).toEqual([[], "clear"]);
  });

  it("forgets deleted rows, and a row added after all were selected leaves the header partly checked", () => {
    s.toggleAll();
    addRow();
    expect(s.header.value).toBe("indeterminate");
    s.toggleAll();
    deleteCheckedRows();
    expect([things.value.length, s.header.value]).toEqual([0, "clear"]);
  });

  it("restores the checked rows without changing what is checked", () => {
    // Rows 1 and 2 share an identifier, only row 1 is checked: a selection change would check both.
    things.value[2].identifier = "m1";
    for (const i of [1, 1999]) things.value[i]._checked = true;
    s.restoreSelection();
    expect([checked(), s.header.value, s.isSelected(all.value[1]), s.isSelected(all.value[2])]).toEqual([
      [1, 1999],
      "indeterminate",
      true,
      false,
    ]);
  });
});
