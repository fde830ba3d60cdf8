import { reactive } from "vue";
import { things, type Thing } from "../state/projectState";

// The data-point table's own operations on the page-wide rows. Rows that share an
// identifier are checked and unchecked together.

export function applySelection(selection: readonly Thing[]): void {
  const identifiers = new Set(selection.map((row) => row.identifier));
  for (const row of things.value) row._checked = identifiers.has(row.identifier);
}

export const checkedRows = (): Thing[] => things.value.filter((row) => row._checked);

export function deleteCheckedRows(): void {
  things.value = things.value.filter((row) => !row._checked);
}

// The table selects the checked rows again this long after it is made, once its lines exist.
export const RESTORE_SELECTION_DELAY_MS = 500;

// The table holds plain rows; a cell reads and changes its row through this reactive view,
// so that a change of one row renders that row's cells alone.
export const liveRow = (row: Thing): Thing => reactive(row as object) as Thing;

export function addRow(): void {
  things.value.push({ _checked: false, name: "name", identifier: "identifier", dataType: "bool", dataValue: 0 });
}
