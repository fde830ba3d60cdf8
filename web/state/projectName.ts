import type { ProjectRecord } from "./projectState";

// A created project's name is the typed name, speed, cloud kind and data format joined by
// "@" (lamp@9600@linkkit@json): it is the list entry, the file name and the record's name.

export function storedProjectName(form: ProjectRecord): string {
  return [form.name, form.baudrate, form.cloud, form.date_format].join("@");
}

// The part the user typed, as the edit form shows it: up to the first "@".
export const typedNameOf = (projectName: string): string => projectName.split("@")[0];

// The speed, cloud kind and data format a stored name carries; "" each for a name that is
// not of that form.
export function settingsOfName(projectName: string): Pick<ProjectRecord, "baudrate" | "cloud" | "date_format"> {
  const parts = projectName.split("@");
  const fromEnd = (back: number) => (parts.length >= 4 ? parts[parts.length - back] : "");
  return { baudrate: fromEnd(3), cloud: fromEnd(2), date_format: fromEnd(1) };
}
