import { openFile, readUserFile } from "../host";
import { things, user_input_scripts, type JsonValue, type Thing } from "../state/projectState";
import { saveThings, saveUserScripts } from "../state/projectStore";
import { errorToast, successToast } from "../state/toast";

// Replacing the thing model: a pasted data-point list (raw projects) or the properties of
// a thing-model file (JSON projects). A refused import leaves things and the store alone.

export const NOT_AN_ARRAY = "Json parse error, isArray false";
export const EMPTY_ARRAY = "Json parse error, Array is 0";
export const BAD_ELEMENT = "Json parse error, Value erroe";

type Element = Record<string, unknown>;

const isObject = (value: unknown): value is Element => typeof value === "object" && value !== null && !Array.isArray(value);

// The identifier becomes a member name in reports and is matched against the names of a
// JSON set, so it must be a text; a number is taken as its text, anything else refused.
function usable(element: unknown, members: readonly string[]): element is Element {
  if (!isObject(element) || !members.every((member) => Object.hasOwn(element, member))) return false;
  const identifier = element.identifier;
  return typeof identifier === "string" || typeof identifier === "number";
}

// The elements, or the refusal's text.
function elementsOf(list: unknown, members: readonly string[]): Element[] | string {
  if (!Array.isArray(list)) return NOT_AN_ARRAY;
  if (list.length === 0) return EMPTY_ARRAY;
  if (!list.every((element) => usable(element, members))) return BAD_ELEMENT;
  return list as Element[];
}

function parse(text: string): { value: JsonValue } | { error: string } {
  try {
    return { value: JSON.parse(text) };
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) };
  }
}

const newRow = (name: unknown, identifier: unknown, dataType: unknown): Thing =>
  ({ _checked: false, name, identifier: String(identifier), dataType, dataValue: 0 }) as Thing;

// The rows of a data-point list, or the refusal's text.
export function scriptRows(text: string): Thing[] | string {
  const parsed = parse(text);
  if ("error" in parsed) return parsed.error;
  const elements = elementsOf(parsed.value, ["tag", "identifier", "dataType"]);
  if (typeof elements === "string") return elements;
  return elements.map((e) => newRow(e.tag, e.identifier, e.dataType));
}

// True when the list replaced the thing model; on a refusal the dialog stays open.
export function importScript(text: string): boolean {
  const rows = scriptRows(text);
  if (typeof rows === "string") {
    errorToast(rows);
    return false;
  }
  things.value = rows;
  user_input_scripts.value = text;
  saveUserScripts();
  saveThings();
  successToast("脚本导入成功");
  return true;
}

// The type name sits in dataType.type; a text or a number there gives a row without type.
function typeName(dataType: unknown): unknown {
  if (dataType === null) throw new TypeError("dataType is null");
  return isObject(dataType) ? dataType.type : undefined;
}

export function thingModelRows(text: string): Thing[] | string {
  const parsed = parse(text);
  if ("error" in parsed) return parsed.error;
  const properties = isObject(parsed.value) ? parsed.value.properties : undefined;
  const elements = elementsOf(properties, ["name", "identifier", "dataType"]);
  if (typeof elements === "string") return elements;
  try {
    return elements.map((e) => {
      const row = newRow(e.name, e.identifier, typeName(e.dataType));
      if (row.dataType === undefined) delete (row as Partial<Thing>).dataType;
      return row;
    });
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}

// Runs on when the view is left meanwhile: the rows are replaced and stored all the same.
export async function importThingModel(): Promise<void> {
  let path: string | null;
  let text: string;
  try {
    path = await openFile();
    if (!path) return;
    text = await readUserFile(path);
  } catch (error) {
    console.error("thing model import failed:", error);
    return;
  }
  const rows = thingModelRows(text);
  if (typeof rows === "string") {
    errorToast(rows);
    return;
  }
  things.value = rows;
  saveThings();
  successToast("物模型导入成功");
}
