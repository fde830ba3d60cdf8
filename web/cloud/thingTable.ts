import { things, type Thing } from "../shell/projectState";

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

export function addRow(): void {
  things.value.push({ _checked: false, name: "name", identifier: "identifier", dataType: "bool", dataValue: 0 });
}
