import { computed, shallowReactive, toRaw, watch, type Ref } from "vue";
import type { Thing } from "../state/projectState";
import { applySelection } from "./thingTable";

export type HeaderState = "checked" | "clear" | "indeterminate";

export function headerState(selected: number, total: number): HeaderState {
  if (selected === 0) return "clear";
  return selected >= total ? "checked" : "indeterminate";
}

// The rows the table shows as selected, kept here for all rows, since the table holds only
// a window of them. Rows sharing an identifier are checked together in the rows themselves
// (applySelection); here each line is selected on its own, as the user clicked it.
export function useThingSelection(rows: Ref<readonly Thing[]>) {
  // Shallow: it holds the plain rows, and a row's box follows only that row's entry.
  const selected = shallowReactive(new Set<Thing>());
  let restoringSelection = false;

  // Synchronously, so that the header's state never counts a row that is gone.
  watch(
    rows,
    (now) => {
      const present = new Set(now);
      for (const row of [...selected]) if (!present.has(row)) selected.delete(row);
    },
    { flush: "sync" },
  );

  const header = computed(() => headerState(selected.size, rows.value.length));
  const isSelected = (row: Thing) => selected.has(toRaw(row));

  function onSelectionChange(selection: readonly Thing[]) {
    if (!restoringSelection) applySelection(selection);
  }
  const changed = () => onSelectionChange([...selected]);

  function selectRow(row: Thing, on: boolean) {
    if (on) selected.add(toRaw(row));
    else selected.delete(toRaw(row));
    changed();
  }

  // The header's box: all rows selected clears them all, anything else selects them all.
  function toggleAll() {
    if (header.value === "checked") selected.clear();
    else for (const row of rows.value) selected.add(row);
    changed();
  }

  // Selects again what was checked.
  function restoreSelection() {
    restoringSelection = true;
    try {
      selected.clear();
      for (const row of rows.value) if (row._checked) selected.add(row);
      changed();
    } finally {
      restoringSelection = false;
    }
  }

  return { header, isSelected, selectRow, toggleAll, restoreSelection };
}
export type ThingSelection = ReturnType<typeof useThingSelection>;
