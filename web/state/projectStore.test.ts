import { beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost, host } from "../testing/fakeHost";

vi.mock("../host/invoke", async () => (await import("../testing/fakeHost")).invokeSeam);

import {
  createProject,
  deleteProject,
  loadProject,
  renameProject,
  saveControlSettings,
  saveUserScripts,
  setProfileValue,
} from "./projectStore";
import {
  andlinkKey,
  ctl_auto_reply,
  currentProject,
  currentProjectName,
  defaultProjectRecord,
  firmware_trans_type,
  joylinkKey,
  linkkitKey,
  mcu_version,
  projectList,
  things,
  user_input_scripts,
  zubKey,
  type ProjectRecord,
} from "./projectState";

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const record = (name: string, baudrate: string, cloud: string, date_format: string): ProjectRecord => ({
  name: `${name}@${baudrate}@${cloud}@${date_format}`,
  baudrate,
  cloud,
  date_format,
});
const lamp = record("lamp", "9600", "linkkit", "json");
const thing = { _checked: false, name: "name", identifier: "on", dataType: "bool", dataValue: 1 };
// A whole project in a JSON array: text the store reads as an empty document.
const unreadableLamp = JSON.stringify([{ description: lamp }, { things: [thing] }, { mcu_version: "2.0" }]);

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
      "description",
      "key",
      "things",
      "user_input_scripts",
      "ctl_auto_reply",
      "ctl_auto_fill",
      "ctl_endian_mode",
      "mcu_version",
      "firmware_trans_type",
      "ymodem_buffer_size",
      "mcu_ota_auto",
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

  it("renames the file with every member, keeps the entry's place and rewrites the description", async () => {
    projectList.value = ["test@115200", lamp.name, "desk@9600@zub@raw"];
    // Members this page does not know, as a later version or a hand edit leaves them.
    const unknown = { extra_member: { note: "kept by hand" }, later_version_key: [1, 2, 3] };
    openStored(lamp.name, { description: lamp, things: [thing], mcu_version: "2.0", ...unknown });
    const renamed = record("lamp", "115200", "linkkit", "json");
    await renameProject(lamp.name, renamed.name, renamed);
    await flush();
    expect(projectList.value).toEqual(["test@115200", renamed.name, "desk@9600@zub@raw"]);
    expect(host.current.files.has(`user/${lamp.name}.json`)).toBe(false);
    expect(host.current.files.get(`user/${renamed.name}.json`)).toEqual({
      description: renamed,
      things: [thing],
      mcu_version: "2.0",
      ...unknown,
    });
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

  // The lamp project open and listed after the default one, and the record it is renamed to.
  function openLampForRename(): ProjectRecord {
    projectList.value = ["test@115200", lamp.name];
    host.current.file("profile.json", { cur_project_name: lamp.name, user: ["test@115200", lamp.name] });
    openStored(lamp.name, { description: lamp, things: [thing] });
    currentProject.value = lamp;
    return record("desk", "9600", "linkkit", "json");
  }

  it.each([
    ["the file cannot be copied", "plugin:fs|copy"],
    ["the new file cannot be saved", "plugin:store|save"],
  ])("keeps list, open project and files as they were when %s", async (_, op) => {
    const renamed = openLampForRename();
    host.current.fails = (r) => r.op === op && r.path === `user/${renamed.name}.json`;
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await renameProject(lamp.name, renamed.name, renamed);
    await flush();
    expect(error).toHaveBeenCalled();
    error.mockRestore();
    expect(projectList.value).toEqual(["test@115200", lamp.name]);
    expect(host.current.files.get("profile.json")).toEqual({ cur_project_name: lamp.name, user: ["test@115200", lamp.name] });
    expect(currentProjectName.value).toBe(lamp.name);
    expect(currentProject.value).toEqual(lamp);
    expect([...host.current.files.keys()].filter((k) => k.startsWith("user/"))).toEqual([`user/${lamp.name}.json`]);
    expect(host.current.files.get(`user/${lamp.name}.json`)).toEqual({ description: lamp, things: [thing] });
  });

  it("takes the new file back when the profile naming it cannot be saved", async () => {
    const renamed = openLampForRename();
    let failed = false;
    host.current.fails = (r) => r.op === "plugin:store|save" && r.path === "profile.json" && !failed && (failed = true);
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await renameProject(lamp.name, renamed.name, renamed);
    await flush();
    error.mockRestore();
    expect(projectList.value).toEqual(["test@115200", lamp.name]);
    expect(currentProjectName.value).toBe(lamp.name);
    expect(host.current.files.get("profile.json")).toEqual({ cur_project_name: lamp.name, user: ["test@115200", lamp.name] });
    expect([...host.current.files.keys()].filter((k) => k.startsWith("user/"))).toEqual([`user/${lamp.name}.json`]);
  });

  it.each([
    ["unreadable", unreadableLamp],
    ["missing", undefined],
  ])("renames a project whose file is %s, keeping any bytes it had beside the new file", async (_, text) => {
    projectList.value = ["test@115200", lamp.name];
    if (text !== undefined) host.current.unreadableFile(`user/${lamp.name}.json`, text);
    currentProjectName.value = lamp.name;
    const renamed = record("lamp", "115200", "linkkit", "json");
    const error = vi.spyOn(console, "error");
    await renameProject(lamp.name, renamed.name, renamed);
    await flush();
    expect(error).not.toHaveBeenCalled();
    error.mockRestore();
    expect(host.current.files.get("profile.json")).toEqual({ user: ["test@115200", renamed.name], cur_project_name: renamed.name });
    expect([...host.current.files.keys()].filter((k) => k.startsWith("user/"))).toEqual([`user/${renamed.name}.json`]);
    expect(host.current.files.get(`user/${renamed.name}.json`)).toEqual({ description: renamed });
    const kept = text === undefined ? [] : [[`user/${renamed.name}.json.unreadable-20261216T101500Z`, text]];
    expect([...host.current.unreadable]).toEqual(kept);
  });

  it("replaces an unlisted file of the new name instead of mixing it in", async () => {
    projectList.value = ["test@115200", lamp.name];
    openStored(lamp.name, { description: lamp, mcu_version: "2.0" });
    const renamed = record("lamp", "115200", "linkkit", "json");
    host.current.file(`user/${renamed.name}.json`, { description: renamed, things: [thing], key: { pk: "stale" } } as never);
    await renameProject(lamp.name, renamed.name, renamed);
    await flush();
    expect(host.current.files.get(`user/${renamed.name}.json`)).toEqual({ description: renamed, mcu_version: "2.0" });
    expect(things.value).toEqual([]);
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
      "plugin:store|set ctl_auto_reply",
      "plugin:store|set ctl_auto_fill",
      "plugin:store|set ctl_endian_mode",
    ]);
    expect(host.current.files.get(`user/${lamp.name}.json`)).toEqual({
      ctl_auto_reply: "N",
      ctl_auto_fill: "Y",
      ctl_endian_mode: "littleEndian",
    });
  });
});

// As if the process died after each request in turn: at every stop the stored list names a
// file that holds the project's data (and start-up opens it), and nothing else changed.
describe("renameProject across a crash", () => {
  const desk = "desk@9600@zub@raw";
  const renamed = record("lamp", "115200", "linkkit", "json");
  const data = {
    key: { pk: "PK", ds: "DS" },
    things: [thing],
    mcu_version: "2.0",
    ctl_auto_reply: "N",
    extra_member: { note: "kept by hand" },
  };
  const deskDoc = { description: record("desk", "9600", "zub", "raw") };
  const oldPath = `user/${lamp.name}.json`;
  const newPath = `user/${renamed.name}.json`;

  function stored(stopAfter: number, unreadable: boolean) {
    host.current = new FakeHost();
    host.current.stopAfter = stopAfter;
    host.current.file("profile.json", { cur_project_name: lamp.name, user: ["test@115200", lamp.name, desk] });
    if (unreadable) host.current.unreadableFile(oldPath, unreadableLamp);
    else host.current.file(oldPath, { description: lamp, ...data } as never);
    host.current.file(`user/${desk}.json`, deskDoc as never);
    projectList.value = ["test@115200", lamp.name, desk];
    currentProjectName.value = lamp.name;
    currentProject.value = lamp;
  }

  async function settle() {
    for (let i = 0; i < 10; i++) await flush();
  }

  // The project's data as the file of the listed name holds it; for an unreadable file, its
  // bytes under the old name or kept beside the new file.
  function reachable(listed: string, unreadable: boolean, at: string) {
    const file = host.current.files.get(`user/${listed}.json`);
    if (!unreadable) {
      expect(file, at).toMatchObject(data);
      expect(file?.description, at).toEqual(listed === lamp.name ? lamp : renamed);
    } else if (listed === lamp.name) {
      expect(host.current.unreadable.get(oldPath), at).toBe(unreadableLamp);
    } else {
      expect(file, at).toEqual({ description: renamed });
      expect(host.current.unreadable.get(`${newPath}.unreadable-20261216T101500Z`), at).toBe(unreadableLamp);
    }
  }

  it.each([false, true])(
    "leaves the project reachable under its old or its new name at every step (unreadable: %s)",
    async (unreadable) => {
      const log = vi.spyOn(console, "log").mockImplementation(() => {});
      stored(Infinity, unreadable);
      await renameProject(lamp.name, renamed.name, renamed);
      await settle();
      const steps = host.current.requests.length;
      expect(host.current.files.get("profile.json")).toEqual({ cur_project_name: renamed.name, user: ["test@115200", renamed.name, desk] });
      expect(host.current.files.has(oldPath) || host.current.unreadable.has(oldPath)).toBe(false);
      expect(steps).toBeGreaterThan(5);

      const reached: string[] = [];
      for (let stop = 0; stop <= steps; stop++) {
        stored(stop, unreadable);
        void renameProject(lamp.name, renamed.name, renamed);
        await settle();
        const profile = host.current.files.get("profile.json") as { cur_project_name: string; user: string[] };
        const [first, listed, last, ...rest] = profile.user;
        const at = `stopped after ${stop} of ${steps} requests`;
        expect([first, last, rest], at).toEqual(["test@115200", desk, []]);
        expect([lamp.name, renamed.name], at).toContain(listed);
        expect(profile.cur_project_name, at).toBe(listed);
        reachable(listed, unreadable, at);
        expect(host.current.files.get(`user/${desk}.json`), at).toEqual(deskDoc);
        reached.push(listed);
      }
      // The crash points cover both sides of the switch.
      expect(reached[0]).toBe(lamp.name);
      expect(reached.at(-1)).toBe(renamed.name);
      log.mockRestore();
    },
  );
});
