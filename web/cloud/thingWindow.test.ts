import { describe, expect, it } from "vitest";
import { nextTick, shallowRef } from "vue";
import type { Thing } from "../state/projectState";
import { rows } from "../testing/cloudSupport";
import { leftRows, rowWindow, useRowWindow } from "./thingWindow";

describe("rowWindow", () => {
  // 33 px lines, 330 px seen: 10 lines, plus a step and the overscan on both sides.
  it.each([
    ["the top", 0, 2000, { start: 0, end: 40 }],
    ["within the first step", 4 * 33, 2000, { start: 0, end: 40 }],
    ["a step further, overscan above", 10 * 33, 2000, { start: 5, end: 45 }],
    ["a scroll within a step keeps it", 13 * 33, 2000, { start: 5, end: 45 }],
    ["the end keeps a full window", 1999 * 33, 2000, { start: 1960, end: 2000 }],
    ["a short table is whole", 500, 12, { start: 0, end: 12 }],
    ["a negative bounce is the top", -50, 2000, { start: 0, end: 40 }],
  ])("%s", (_, top, total, span) => {
    expect(rowWindow(top, 330, 33, total)).toEqual(span);
  });

  it("covers a tall view past both edges", () => {
    const { start, end } = rowWindow(1000 * 33, 100 * 33, 33, 2000);
    expect(start).toBeLessThan(1000);
    expect(end).toBeGreaterThan(1100);
  });
});

it("leftRows gives the rows that are gone, in their order", () => {
  const [a, b, c, d] = rows({}, {}, {}, {});
  expect(leftRows([a, b, c], [c, d])).toEqual([a, b]);
  expect(leftRows([a], [a])).toEqual([]);
});

describe("useRowWindow", () => {
  const setup = () => {
    const all = shallowRef<Thing[]>(rows(...Array.from({ length: 2000 }, (_, i) => ({ identifier: `m${i}` }))));
    return { all, ...useRowWindow(all) };
  };

  it("moves with the scroll and keeps spacers for the rows outside", () => {
    const { all, windowRows, above, below, scrolled, measured } = setup();
    measured({ view: 330, line: 33 });
    scrolled(1700 * 33);
    const shown = windowRows.value;
    expect(shown).toContain(all.value[1700]);
    expect(above.value + shown.length * 33 + below.value).toBe(2000 * 33);
    expect(above.value).toBe(all.value.indexOf(shown[0]) * 33);
  });

  it("keeps a row's line key while the window moves, and gives every row its own", () => {
    const { all, windowRows, lineKey, scrolled } = setup();
    const key = lineKey(all.value[20]);
    scrolled(20 * 33);
    expect(windowRows.value).toContain(all.value[20]);
    expect(lineKey(all.value[20])).toBe(key);
    expect(new Set(windowRows.value.map(lineKey)).size).toBe(windowRows.value.length);
  });

  it("ends the edit of a row that leaves the window, keeping what was typed, and no other", async () => {
    const { all, scrolled } = setup();
    scrolled(1700 * 33);
    Object.assign(all.value[1700], { isEdit: true, identifier: "typed" });
    Object.assign(all.value[1702], { isEdit: true });
    scrolled(1702 * 33);
    await nextTick();
    expect(all.value[1700].isEdit).toBe(true);

    scrolled(0);
    await nextTick();
    expect([all.value[1700].isEdit, all.value[1702].isEdit, all.value[1700].identifier]).toEqual([false, false, "typed"]);
  });
});
