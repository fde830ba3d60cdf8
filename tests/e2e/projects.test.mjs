// Projects through the real window: the New drawer on a first run, the Open drawer after a
// restart, renaming and deleting, and what the store leaves on disk once the app has ended.
import { test, describe, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, waitForPage, makeConfigHome, configDir, describedProject, settles, waitFor, writeProjects } from "./harness.mjs";
import { keyFields, typeKeyField, clickFooter } from "./pages/cloud.mjs";
import { waitForLayout, currentPath, projectName, waitForToast } from "./pages/console.mjs";
import {
  chooseProjectMenu,
  typeName,
  choose,
  choices,
  formFields,
  formErrors,
  confirmForm,
  cancelForm,
  newDrawerShown,
  openDrawerShown,
  openEntries,
  openEntry,
  deleteEntry,
  openAbout,
  closeOverlay,
  waitForProjectName,
  waitForHidden,
  openEditForm,
  NEW,
  OPEN,
} from "./pages/projects.mjs";
import { saveShot } from "./pages/shots.mjs";

const home = makeConfigHome();
const dir = configDir(home);
const lamp = "lamp@9600@linkkit@json";
const renamed = "lamp@115200@linkkit@json";
const desk = "desk@38400@zub@raw";
const projectFile = (name) => join(dir, "user", `${name}.json`);
const unknownMembers = { extra_member: { note: "kept by hand" }, later_version_key: [1, 2, 3] };
const readJson = (path) => JSON.parse(readFileSync(path, "utf8"));

// Every app started here, so a case that fails half-way leaves no window behind.
const apps = [];

async function start(configHome = home) {
  // One app at a time on the store, also after a case that failed before its stop.
  for (const each of apps) await each.quit();
  const app = await launchApp({ configHome });
  apps.push(app);
  await waitForPage(app.driver);
  await waitForLayout(app.driver);
  return app;
}

// The store writes changed documents back at exit: read the files only once the app has ended.
async function stop(app) {
  await app.quit();
  assert.equal(await app.waitForExit(), 0);
}

describe("projects across restarts", () => {
  let app;
  after(async () => {
    for (const each of apps) await each.quit();
  });

  test("first run: the New drawer creates lamp@9600@linkkit@json and shows its start view", async () => {
    app = await start();
    const { driver } = app;
    await chooseProjectMenu(driver, "新建");
    assert.equal(await newDrawerShown(driver), true);
    assert.deepEqual(await formFields(driver), { name: "", baudrate: "115200", cloud: "", format: "", locked: [] });
    assert.deepEqual(await choices(driver, "format"), []);

    await confirmForm(driver);
    assert.deepEqual(await formErrors(driver), ["Please input name", "Please select cloud", "Please select format"]);
    await typeName(driver, "a:b");
    assert.deepEqual(await formErrors(driver), ['Name must not contain < > : " | ? *', "Please select cloud", "Please select format"]);
    await saveShot(driver, "projects-new-refused");

    await typeName(driver, "lamp");
    await choose(driver, "baudrate", "9600");
    await choose(driver, "cloud", "linkkit");
    assert.deepEqual(await choices(driver, "format"), ["json", "raw"]);
    await choose(driver, "format", "json");
    assert.deepEqual(await formErrors(driver), []);
    await saveShot(driver, "projects-new");
    await confirmForm(driver);

    await waitForHidden(driver, NEW);
    await waitForProjectName(driver, lamp);
    await driver.wait(async () => (await currentPath(driver)) === "/linkkit_index", 3000);
  });

  test("the same name again is refused with the drawer left open", async () => {
    const { driver } = app;
    await chooseProjectMenu(driver, "新建");
    await typeName(driver, "lamp");
    await choose(driver, "baudrate", "9600");
    await choose(driver, "cloud", "linkkit");
    await choose(driver, "format", "json");
    assert.deepEqual(await formFields(driver), { name: "lamp", baudrate: "9600", cloud: "linkkit", format: "json", locked: [] });
    await confirmForm(driver);
    await waitForToast(driver, "项目已经存在！");
    assert.equal(await newDrawerShown(driver), true);
    await cancelForm(driver);
    await waitForHidden(driver, NEW);
    await stop(app);

    assert.deepEqual(readJson(join(dir, "profile.json")), { cur_project_name: lamp, user: ["test@115200", lamp] });
    assert.deepEqual(readJson(projectFile(lamp)), {
      description: { name: lamp, baudrate: "9600", cloud: "linkkit", date_format: "json" },
    });
  });

  test("after a restart the project is open and the Open drawer lists both", async () => {
    // Keys beside the description, as a user's saves would leave them, and members this
    // version does not know, as a later one or a hand edit leaves them.
    const doc = readJson(projectFile(lamp));
    writeFileSync(projectFile(lamp), JSON.stringify({ ...doc, mcu_version: "2.0", ctl_auto_reply: "N", ...unknownMembers }));
    app = await start();
    const { driver } = app;
    assert.equal(await projectName(driver), lamp);
    assert.equal(await currentPath(driver), "/linkkit_index");
    await chooseProjectMenu(driver, "打开");
    assert.deepEqual(await openEntries(driver), [
      { name: "test@115200", primary: false, deletable: true },
      { name: lamp, primary: true, deletable: false },
    ]);
    await saveShot(driver, "projects-open");
    await closeOverlay(driver, OPEN);
    await waitForHidden(driver, OPEN);
  });

  test("the project-name button renames lamp to speed 115200, keys and view kept", async () => {
    const { driver } = app;
    await openEditForm(driver);
    assert.deepEqual(await formFields(driver), {
      name: "lamp",
      baudrate: "9600",
      cloud: "linkkit",
      format: "json",
      locked: ["cloud", "format"],
    });
    await saveShot(driver, "projects-edit");
    await choose(driver, "baudrate", "115200");
    await confirmForm(driver);
    await waitForHidden(driver, NEW);
    await waitForProjectName(driver, renamed);
    assert.equal(await currentPath(driver), "/linkkit_index");
  });

  test("another project is created, then deleted from the Open drawer without a question", async () => {
    const { driver } = app;
    await chooseProjectMenu(driver, "新建");
    // The form starts from the toolbar's values, not the edit just confirmed.
    assert.deepEqual(await formFields(driver), { name: "", baudrate: "115200", cloud: "", format: "", locked: [] });
    assert.deepEqual(await formErrors(driver), [], "the toolbar's filling is no choice");
    await saveShot(driver, "projects-new-after-edit");
    await typeName(driver, "desk");
    await choose(driver, "baudrate", "38400");
    await choose(driver, "cloud", "zub");
    await choose(driver, "format", "raw");
    await confirmForm(driver);
    await waitForProjectName(driver, desk);
    await driver.wait(async () => (await currentPath(driver)) === "/zub_index", 3000);

    await chooseProjectMenu(driver, "打开");
    await openEntry(driver, renamed);
    await waitForProjectName(driver, renamed);
    // The drawer goes once the project is loaded and its start view routed in.
    await waitForHidden(driver, OPEN);
    assert.equal(await currentPath(driver), "/linkkit_index");

    await chooseProjectMenu(driver, "打开");
    await deleteEntry(driver, desk);
    await settles(async () => (await openEntries(driver)).map((e) => e.name), ["test@115200", renamed]);
    assert.equal(await openDrawerShown(driver), true);
    await closeOverlay(driver, OPEN);
  });

  test("About shows 版本 1.0.1 under 设置", async () => {
    const { driver } = app;
    assert.deepEqual(await openAbout(driver), { title: "设置", body: "版本 1.0.1" });
    await saveShot(driver, "projects-about");
    await closeOverlay(driver, ".app-about-dialog");
  });

  test("once the app has ended, renamed and deleted files stay gone", async () => {
    await stop(app);
    assert.deepEqual(readJson(join(dir, "profile.json")), { cur_project_name: renamed, user: ["test@115200", renamed] });
    assert.equal(existsSync(projectFile(lamp)), false, "the old name came back");
    assert.equal(existsSync(projectFile(desk)), false, "the deleted project came back");
    assert.deepEqual(readJson(projectFile(renamed)), {
      description: { name: renamed, baudrate: "115200", cloud: "linkkit", date_format: "json" },
      mcu_version: "2.0",
      ctl_auto_reply: "N",
      ...unknownMembers,
    });
  });
});

// The New drawer as a user fills it.
async function createProject(driver, name, baudrate, cloud, format) {
  await chooseProjectMenu(driver, "新建");
  await typeName(driver, name);
  if (baudrate !== "115200") await choose(driver, "baudrate", baudrate);
  await choose(driver, "cloud", cloud);
  await choose(driver, "format", format);
  assert.deepEqual(await formErrors(driver), []);
  await confirmForm(driver);
  await waitForHidden(driver, NEW);
  const stored = `${name}@${baudrate}@${cloud}@${format}`;
  await waitForProjectName(driver, stored);
  return stored;
}

describe("project files that never lose a project", () => {
  after(async () => {
    for (const each of apps) await each.quit();
  });

  test("a project whose typed name has the longest 230 bytes keeps its credential across a restart", async () => {
    const longHome = makeConfigHome();
    let app = await start(longHome);
    const long = await createProject(app.driver, "n".repeat(230), "115200", "linkkit", "json");
    const file = join(configDir(longHome), "user", `${long}.json`);
    assert.equal(Buffer.byteLength(`${long}.json`), 255);
    await waitFor(async () => (await currentPath(app.driver)) === "/linkkit_index", "the start view");
    await waitFor(async () => (await keyFields(app.driver)).length === 6, "the editor");
    await typeKeyField(app.driver, "pk", "a1B2long");
    await clickFooter(app.driver, "保存");
    await waitFor(() => existsSync(file) && readJson(file).key?.pk === "a1B2long", "the stored credential");
    await stop(app);
    assert.deepEqual(readJson(file).description, { name: long, baudrate: "115200", cloud: "linkkit", date_format: "json" });
    // Nothing is left beside the files.
    assert.deepEqual(readdirSync(join(configDir(longHome), "user")), [`${long}.json`]);

    app = await start(longHome);
    assert.equal(await projectName(app.driver), long);
    await waitFor(async () => (await keyFields(app.driver)).length === 6, "the editor");
    assert.equal((await keyFields(app.driver))[0][2], "a1B2long");
    await chooseProjectMenu(app.driver, "打开");
    assert.deepEqual(
      (await openEntries(app.driver)).map((e) => e.name),
      ["test@115200", long],
    );
    await closeOverlay(app.driver, OPEN);
    await stop(app);
  });

  test('a profile whose "user" is a text starts as a first run and a project can be created', async () => {
    const textHome = makeConfigHome();
    const textDir = configDir(textHome);
    mkdirSync(join(textDir, "user"), { recursive: true });
    writeFileSync(join(textDir, "profile.json"), JSON.stringify({ cur_project_name: lamp, user: lamp }));
    writeFileSync(join(textDir, "user", `${lamp}.json`), JSON.stringify(describedProject(lamp)));
    const app = await start(textHome);
    const { driver } = app;
    await chooseProjectMenu(driver, "打开");
    assert.deepEqual(
      (await openEntries(driver)).map((e) => e.name),
      ["test@115200"],
    );
    await closeOverlay(driver, OPEN);
    await waitForHidden(driver, OPEN);

    await createProject(driver, "desk", "38400", "zub", "raw");
    await driver.wait(async () => (await currentPath(driver)) === "/zub_index", 3000);
    await chooseProjectMenu(driver, "打开");
    assert.deepEqual(await openEntries(driver), [
      { name: "test@115200", primary: false, deletable: true },
      { name: desk, primary: true, deletable: false },
    ]);
    await closeOverlay(driver, OPEN);
    await stop(app);
    assert.deepEqual(readJson(join(textDir, "profile.json")), { cur_project_name: desk, user: ["test@115200", desk] });
    assert.deepEqual(readJson(join(textDir, "user", `${desk}.json`)), describedProject(desk));
  });

  test("an unreadable project file renamed by the project-name button keeps its bytes beside the new file", async () => {
    const arrayHome = makeConfigHome();
    const arrayDir = configDir(arrayHome);
    const before = "lamp@38400@linkkit@json";
    writeProjects(arrayHome, before, { [lamp]: {}, [before]: describedProject(before) });
    // A whole project in a JSON array: no object, so the store reads it as empty.
    const array = JSON.stringify([
      describedProject(lamp),
      { key: { pk: "a1B2c3D4e5F", ps: "ps-secret", dn: "lamp-01", ds: "ds-secret", id: "", time_zone: "+8" } },
      { things: [{ _checked: false, dataType: "bool", dataValue: 1, identifier: "on", name: "switch" }] },
      { mcu_version: "2.0", ctl_auto_reply: "N", ctl_endian_mode: "bigEndian" },
    ]);
    assert.ok(array.length >= 300, String(array.length));
    writeFileSync(join(arrayDir, "user", `${lamp}.json`), array);
    const app = await start(arrayHome);
    const { driver } = app;
    assert.equal(await projectName(driver), before);

    // Opened, it has no description: the toolbar keeps the record open before, and the
    // edit names the new file by it.
    await chooseProjectMenu(driver, "打开");
    await openEntry(driver, lamp);
    await waitForHidden(driver, OPEN);
    assert.equal(await projectName(driver), before);
    await openEditForm(driver);
    await choose(driver, "baudrate", "115200");
    await confirmForm(driver);
    await waitForHidden(driver, NEW);
    await waitForProjectName(driver, renamed);
    await stop(app);

    const user = join(arrayDir, "user");
    assert.deepEqual(readJson(join(arrayDir, "profile.json")), { cur_project_name: renamed, user: [renamed, before] });
    assert.equal(existsSync(join(user, `${lamp}.json`)), false, "the old name remains");
    assert.deepEqual(readJson(join(user, `${renamed}.json`)), describedProject(renamed));
    const kept = readdirSync(user).filter((f) => f.startsWith(`${renamed}.json.unreadable-`));
    assert.equal(kept.length, 1, JSON.stringify(readdirSync(user)));
    assert.equal(readFileSync(join(user, kept[0]), "utf8"), array);
    assert.ok(app.output.text.includes(`kept the unreadable ${join(user, `${renamed}.json`)} as ${kept[0]}`), app.output.text);
  });

  test("a truncated profile.json is kept beside the new profile once a project is created", async () => {
    const brokenHome = makeConfigHome();
    const brokenDir = configDir(brokenHome);
    mkdirSync(join(brokenDir, "user"), { recursive: true });
    const truncated = JSON.stringify({ cur_project_name: lamp, user: ["test@115200", lamp, desk] }).slice(0, 60);
    writeFileSync(join(brokenDir, "profile.json"), truncated);
    writeFileSync(join(brokenDir, "user", `${lamp}.json`), JSON.stringify(describedProject(lamp)));
    const app = await start(brokenHome);
    const { driver } = app;
    // As on a first run.
    assert.equal(await projectName(driver), "test@115200");
    await createProject(driver, "desk", "38400", "zub", "raw");
    await stop(app);

    const kept = readdirSync(brokenDir).filter((f) => f.startsWith("profile.json.unreadable-"));
    assert.equal(kept.length, 1, JSON.stringify(readdirSync(brokenDir)));
    assert.match(kept[0], /^profile\.json\.unreadable-\d{8}T\d{6}Z$/);
    assert.equal(readFileSync(join(brokenDir, kept[0]), "utf8"), truncated);
    assert.deepEqual(readJson(join(brokenDir, "profile.json")), { cur_project_name: desk, user: ["test@115200", desk] });
    // The log names the kept copy.
    assert.ok(app.output.text.includes(`kept the unreadable ${join(brokenDir, "profile.json")} as ${kept[0]}`), app.output.text);
  });
});
