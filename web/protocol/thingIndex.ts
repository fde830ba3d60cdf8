import { computed } from "vue";
import { things, type Thing } from "../state/projectState";
import { toNumber } from "./numeric";

// The rows of the thing model by tag and by identifier, so that a set finds its rows without
// walking the table for every value. Each index reads only the field it is keyed by: it is
// built again on the next look-up after rows were added, removed or re-keyed, and a filled
// value leaves it alone.

const byTag = computed(() => {
  const index = new Map<number, Thing>();
  for (const row of things.value) {
    const tag = toNumber(row.name);
    if (!index.has(tag)) index.set(tag, row);
  }
  return index;
});

const byIdentifier = computed(() => {
  const index = new Map<unknown, Thing[]>();
  for (const row of things.value) {
    const list = index.get(row.identifier);
    if (list) list.push(row);
    else index.set(row.identifier, [row]);
  }
  return index;
});

// The first row, in table order, whose name read as a number is the tag.
export const rowOfTag = (tag: number): Thing | undefined => byTag.value.get(tag);

// Every row whose identifier is the name, in table order.
export const rowsOfIdentifier = (name: string): readonly Thing[] => byIdentifier.value.get(name) ?? [];
