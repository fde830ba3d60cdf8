import type { FormInstance, FormItemRule, FormRules } from "element-plus";
import {
  createProject,
  deleteProject,
  loadProject,
  logFailure,
  projectExists,
  renameProject,
  setCurrentProject,
} from "../state/projectStore";
import {
  currentProject,
  currentProjectName,
  defaultProjectRecord,
  projectForm,
  projectList,
  type ProjectRecord,
} from "../state/projectState";
import { openDrawerVisible, projectEditMode, projectFormVisible } from "../state/pageFlags";
import { storedProjectName, typedNameOf } from "../state/projectName";
import { routePathFor } from "./routes";
import { errorToast } from "../state/toast";

// What the Open and New drawers do; the views only bind to these.

export type Navigate = (path: string) => unknown;

// A new project's start view is shown this long after the confirmation, without waiting for
// the project to be stored and loaded.
export const START_VIEW_DELAY_MS = 500;
export type ProjectFormHandle = Pick<FormInstance, "validate" | "resetFields">;

export const baudrateChoices = ["9600", "38400", "115200"];
export const cloudChoices = ["andlink", "aws", "zub", "harmony", "joylink", "linkkit"];

export function formatsFor(cloud: string): string[] {
  switch (cloud) {
    case "zub":
    case "linkkit":
    case "joylink":
      return ["json", "raw"];
    case "aws":
    case "harmony":
      return ["json", "tlv"];
    case "andlink":
      return ["json"];
    default:
      return [];
  }
}

// The typed name goes into "user/" + name + ".json" on Linux and Windows alike: it must stay
// one file name inside that folder and be one that both systems accept.
const RESERVED_DEVICE = /^(CON|PRN|AUX|NUL|CONIN\$|CONOUT\$|COM[0-9¹²³]|LPT[0-9¹²³])$/i;
// Room left in a 255-byte file name after the longest "@115200@linkkit@json.json".
export const MAX_NAME_BYTES = 255 - "@115200@linkkit@json.json".length;

// The toolbar fills the form afresh before each showing: empty for a new project, the open
// project's parts for an edit. The default project is never edited.
function showProjectForm(values: ProjectRecord, edit: boolean): void {
  Object.assign(projectForm.value, values);
  projectEditMode.value = edit;
  projectFormVisible.value = true;
}

export function showNewProjectForm(): void {
  showProjectForm({ name: "", baudrate: "115200", cloud: "", date_format: "" }, false);
}

export function showEditProjectForm(): void {
  const record = currentProject.value;
  if (record.name === defaultProjectRecord().name) return;
  showProjectForm({ ...record, name: typedNameOf(record.name) }, true);
}

export function projectNameProblem(name: string): string | undefined {
  if (/[/\\]/.test(name)) return "Name must not contain / or \\";
  if (name === "." || name === "..") return "Name must not be . or ..";
  if (/[\u0000-\u001f\u007f]/.test(name)) return "Name must not contain control characters";
  if (/[<>:"|?*]/.test(name)) return 'Name must not contain < > : " | ? *';
  // Windows takes "CON.x" and "CON " for the device too.
  if (RESERVED_DEVICE.test(name.split(".")[0].replace(/ +$/, ""))) return "Name is reserved by Windows";
  if (new TextEncoder().encode(name).length > MAX_NAME_BYTES) return "Name is too long";
  return undefined;
}

const nameRule: FormItemRule = {
  trigger: "blur",
  validator: (_rule, value: string, callback) => {
    const problem = projectNameProblem(value ?? "");
    callback(problem === undefined ? undefined : new Error(problem));
  },
};

export const projectFormRules: FormRules<ProjectRecord> = {
  name: [{ required: true, message: "Please input name", trigger: "blur" }, nameRule],
  baudrate: [{ required: true, message: "Please select baudrate", trigger: "change" }],
  cloud: [{ required: true, message: "Please select cloud", trigger: "change" }],
  date_format: [{ required: true, message: "Please select format", trigger: "change" }],
};

// Windows folds letter case in file names: Lamp@… and lamp@… would share one file there.
function takenBy(name: string, except?: string): boolean {
  if (projectExists(name)) return true;
  const folded = name.toUpperCase();
  return projectList.value.some((entry) => entry !== except && entry.toUpperCase() === folded);
}

export async function openProject(name: string, navigate: Navigate): Promise<void> {
  setCurrentProject(name);
  const record = await loadProject();
  void navigate(routePathFor(record.cloud, record.date_format, "index"));
  openDrawerVisible.value = false;
}

export function deleteProjectEntry(name: string): void {
  if (name !== currentProject.value.name) deleteProject(name);
}

export function cancelProjectForm(form: ProjectFormHandle): void {
  projectFormVisible.value = false;
  form.resetFields();
}

export async function confirmProjectForm(form: ProjectFormHandle, navigate: Navigate): Promise<void> {
  const valid = await form.validate((ok, fields) => {
    if (!ok) console.log("error submit!", fields);
  });
  if (!valid) return;
  console.log("submit!");
  const { baudrate, cloud, date_format } = projectForm.value;
  const record: ProjectRecord = { name: storedProjectName(projectForm.value), baudrate, cloud, date_format };
  if (!projectEditMode.value) {
    if (takenBy(record.name)) {
      console.log("System profile exists");
      errorToast("项目已经存在！");
      return;
    }
    createProject(record.name, record).catch(logFailure("create " + record.name));
    setTimeout(() => void navigate(routePathFor(record.cloud, record.date_format, "index")), START_VIEW_DELAY_MS);
  } else {
    const current = currentProjectName.value ?? "";
    if (record.name !== current && takenBy(record.name, current)) {
      errorToast("项目已经存在！");
      return;
    }
    renameProject(current, record.name, record).catch(logFailure("rename " + current));
  }
  projectFormVisible.value = false;
  form.resetFields();
}
