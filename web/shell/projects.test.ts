import { beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "./fakeHost";

const host = vi.hoisted(() => ({ current: undefined as unknown as FakeHost }));
vi.mock("../host/invoke", () => ({ invoke: (cmd: string, args?: Record<string, unknown>) => host.current.invoke(cmd, args) }));

import {
  createProject, deleteProject, loadProject, renameProject, saveControlSettings, saveUserScripts,
  setProfileValue,
} from "./projects";
import {
  andlinkKey, ctl_auto_reply, currentProject, currentProjectName, defaultProjectRecord, firmware_trans_type,
  joylinkKey, linkkitKey, mcu_version, projectList, things, user_input_scripts, zubKey, type ProjectRecord,
} from "./projectState";

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const record = (name: string, baudrate: string, cloud: string, date_format: string): ProjectRecord => ({
  name: `${name}@${baudrate}@${cloud}@${date_format}`, baudrate, cloud, date_format,
});
const lamp = record("lamp", "9600", "linkkit", "json");
const thing = { _checked: false, name: "name", identifier: "on", dataType: "bool", dataValue: 1 };

function openStored(name: string, members: Record<string, unknown>) {
  host.current.file(`user/${name}.json`, members as never);
  currentProjectName.value = name;
}

beforeEach(() => {
  host.current = new FakeHost();
  currentProjectName.value = "";
  projectList.value = ["test@115200"];
  currentProject.value = defaultProjectRecord();
  things.value = [];
  user_input_scripts.value = "";
  ctl_auto_reply.value = "Y";
  mcu_version.value = "";
  firmware_trans_type.value = "Ymodem";
  linkkitKey.value = { pk: "" };
  zubKey.value = { pk: "" };
  andlinkKey.value = { pid: "" };
  joylinkKey.value = { uuid: "" };
});

describe("loadProject", () => {
  it("reads the keys one after the other in their fixed order", async () => {
    openStored(lamp.name, { description: lamp });
    await loadProject();
    const reads = host.current.requests.filter((r) => r.op === "plugin:store|get").map((r) => r.key);
    expect(reads).toEqual([
      "description", "key", "things", "user_input_scripts", "ctl_auto_reply", "ctl_auto_fill",
      "ctl_endian_mode", "mcu_version", "firmware_trans_type", "ymodem_buffer_size", "mcu_ota_auto",
    ]);
  });

  it.each([null, false, 0, ""])("a stored %j reads as absent and keeps the value in memory", async (stored) => {
    mcu_version.value = "1.0.0";
    openStored(lamp.name, { description: lamp, mcu_version: stored, firmware_trans_type: "HTTP" });
    await loadProject();
    expect(mcu_version.value).toBe("1.0.0");
    expect(firmware_trans_type.value).toBe("HTTP");
  });

  it.each([
    ["linkkit", linkkitKey],
    ["zub", zubKey],
    ["andlink", andlinkKey],
    ["joylink", joylinkKey],
  ] as const)("takes the stored key into the %s record", async (cloud, target) => {
    openStored("p", { description: record("p", "9600", cloud, "json"), key: { stored: "x" } });
    await loadProject();
    expect(target.value).toEqual({ stored: "x" });
  });

  it.each(["aws", "harmony", ""])("leaves every record alone in a %j project", async (cloud) => {
    openStored("p", { description: record("p", "9600", cloud, "json"), key: { pk: "stored" } });
    await loadProject();
    for (const r of [linkkitKey, zubKey, andlinkKey, joylinkKey]) expect(JSON.stringify(r.value)).not.toContain("stored");
  });

  it("always takes the scripts, unset when absent, and keeps what other keys lack", async () => {
    things.value = [thing];
    user_input_scripts.value = "[]";
    openStored(lamp.name, { description: lamp });
    await loadProject();
    expect(user_input_scripts.value).toBeUndefined();
    expect(things.value).toEqual([thing]);
    expect(currentProject.value).toEqual(lamp);
  });

  it("reads nothing but absent values with no project open", async () => {
    currentProjectName.value = undefined;
    await loadProject();
    expect(host.current.requests).toEqual([]);
    expect(currentProject.value).toEqual(defaultProjectRecord());
  });

  it("never writes a credential to the console", async () => {
    const lines: unknown[] = [];
    const spy = vi.spyOn(console, "log").mockImplementation((...a) => void lines.push(...a));
    openStored(lamp.name, { description: lamp, key: { pk: "SECRET-PK", ds: "SECRET-DS" } });
    await loadProject();
    spy.mockRestore();
    expect(JSON.stringify(lines)).not.toContain("SECRET");
    expect(lines).toContain("description.name: " + lamp.name);
  });
});

describe("project operations", () => {
  it("creates the first project after test@115200 and loads it back", async () => {
    things.value = [thing];
    await createProject(lamp.name, lamp);
    await flush();
    expect(host.current.files.get("profile.json")).toEqual({ cur_project_name: lamp.name, user: ["test@115200", lamp.name] });
    expect(host.current.files.get(`user/${lamp.name}.json`)).toEqual({ description: lamp });
    expect(currentProject.value).toEqual(lamp);
    expect(things.value).toEqual([thing]);
  });

  it("renames the file, keeps the entry's place and rewrites the description", async () => {
    projectList.value = ["test@115200", lamp.name, "desk@9600@zub@raw"];
    openStored(lamp.name, { description: lamp, things: [thing], mcu_version: "2.0" });
    const renamed = record("lamp", "115200", "linkkit", "json");
    await renameProject(lamp.name, renamed.name, renamed);
    await flush();
    expect(projectList.value).toEqual(["test@115200", renamed.name, "desk@9600@zub@raw"]);
    expect(host.current.files.has(`user/${lamp.name}.json`)).toBe(false);
    expect(host.current.files.get(`user/${renamed.name}.json`)).toEqual({ description: renamed, things: [thing], mcu_version: "2.0" });
    expect(host.current.files.get("profile.json")).toEqual({ user: projectList.value, cur_project_name: renamed.name });
    expect(currentProject.value).toEqual(renamed);
  });

  it("with the same name only writes the description again", async () => {
    openStored(lamp.name, { description: lamp, mcu_version: "2.0" });
    await renameProject(lamp.name, lamp.name, lamp);
    await flush();
    expect(host.current.requests.some((r) => r.op === "plugin:fs|rename" || r.op === "plugin:store|clear")).toBe(false);
    expect(host.current.files.get(`user/${lamp.name}.json`)).toEqual({ description: lamp, mcu_version: "2.0" });
  });

  it("keeps list, open project and files in agreement when the file rename fails", async () => {
    projectList.value = ["test@115200", lamp.name];
    openStored(lamp.name, { description: lamp });
    currentProject.value = lamp;
    host.current.failRename = true;
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const renamed = record("desk", "9600", "linkkit", "json");
    await renameProject(lamp.name, renamed.name, renamed);
    await flush();
    expect(error).toHaveBeenCalled();
    error.mockRestore();
    expect(projectList.value).toEqual(["test@115200", lamp.name]);
    expect(host.current.files.get("profile.json")).toEqual({ user: ["test@115200", lamp.name] });
    expect(currentProjectName.value).toBe(lamp.name);
    expect(currentProject.value).toEqual(lamp);
    expect(host.current.files.get(`user/${lamp.name}.json`)).toEqual({ description: lamp });
  });

  it("deletes the entry and its file, and a new project of that name starts from nothing", async () => {
    projectList.value = ["test@115200", lamp.name, "desk@9600@zub@raw"];
    host.current.file(`user/${lamp.name}.json`, { description: lamp, things: [thing] } as never);
    currentProjectName.value = "desk@9600@zub@raw";
    deleteProject(lamp.name);
    await createProject(lamp.name, lamp);
    await flush();
    expect(projectList.value).toEqual(["test@115200", "desk@9600@zub@raw", lamp.name]);
    expect(host.current.files.get(`user/${lamp.name}.json`)).toEqual({ description: lamp });
  });
});

describe("stores", () => {
  it("stores nothing for an unset value", async () => {
    await setProfileValue("cur_project_name", undefined);
    openStored(lamp.name, { user_input_scripts: "old" });
    user_input_scripts.value = undefined;
    saveUserScripts();
    await flush();
    expect(host.current.requests).toEqual([]);
  });

  it("saves each control setting after its own set", async () => {
    openStored(lamp.name, {});
    ctl_auto_reply.value = "N";
    saveControlSettings();
    await flush();
    await flush();
    const ops = host.current.requests.map((r) => (r.key ? `${r.op} ${r.key}` : r.op));
    expect(ops.slice(0, 3)).toEqual([
      "plugin:store|set ctl_auto_reply", "plugin:store|set ctl_auto_fill", "plugin:store|set ctl_endian_mode",
    ]);
    expect(host.current.files.get(`user/${lamp.name}.json`)).toEqual({
      ctl_auto_reply: "N", ctl_auto_fill: "Y", ctl_endian_mode: "littleEndian",
    });
  });
});
