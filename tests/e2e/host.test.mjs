import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { spawnSync } from "node:child_process";
import { launchApp, waitForPage, invokeFromPage, xWindow, makeConfigHome, configDir, APP, APP_ORIGIN } from "./harness.mjs";

let app;
before(async () => {
  app = await launchApp();
  await waitForPage(app.driver);
});
after(async () => app?.quit());

test("the window is titled qel-tools with a 1025 x 749 content area", async () => {
  const win = xWindow("qel-tools");
  assert.equal(win.name, "qel-tools");
  assert.deepEqual([win.width, win.height], [1025, 749]);
  const [w, h] = await app.driver.executeScript("return [window.innerWidth, window.innerHeight]");
  assert.deepEqual([w, h], [1025, 749]);
});

test("the page comes from the app's own origin", async () => {
  // The page starts at the root and pushes the open project's start view once that view's
  // code has loaded, which can take a second on a busy machine.
  const driver = app.driver;
  await driver.wait(async () => (await driver.getCurrentUrl()) !== `${APP_ORIGIN}/`, 5000).catch(() => {});
  assert.equal(await driver.getCurrentUrl(), `${APP_ORIGIN}/test`);
  const lang = await app.driver.executeScript("return document.documentElement.lang");
  assert.equal(lang, "en");
  assert.ok(await app.driver.executeScript("return !!document.getElementById('app')"));
});

test("a route path and a missing asset answer the page document, with the page's origin allowed", async () => {
  const answers = await app.driver.executeAsyncScript(`
    const done = arguments[0];
    Promise.all(["/linkkit_json", "/assets/missing.js", "/index.html?x=1#top"].map(async (p) => {
      const r = await fetch(p);
      return { status: r.status, cors: r.headers.get("access-control-allow-origin"),
               csp: r.headers.get("content-security-policy"), body: await r.text() };
    })).then(done, (e) => done(String(e)));`);
  assert.ok(Array.isArray(answers), String(answers));
  for (const a of answers) {
    assert.equal(a.status, 200);
    assert.match(a.body, /<div id="app"><\/div>/);
    assert.equal(a.cors, APP_ORIGIN);
    assert.equal(a.csp, null);
  }
});

test("an unknown command is rejected with the not-found text", async () => {
  assert.deepEqual(await invokeFromPage(app.driver, "uart_Open", {}), { ok: false, value: "command uart_Open not found" });
  assert.deepEqual(await invokeFromPage(app.driver, "plugin:app|version"), { ok: true, value: "1.0.1" });
  assert.deepEqual(await invokeFromPage(app.driver, "plugin:app|name"), { ok: true, value: "qel-tools" });
});

test("navigation to another origin is refused", async () => {
  await app.driver.executeScript("location.href = 'http://127.0.0.1:9/'");
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await app.driver.getCurrentUrl(), `${APP_ORIGIN}/test`);
});

test("a stored value survives a restart, and closing writes the store and exits with 0", async () => {
  const home = makeConfigHome();
  const first = await launchApp({ configHome: home });
  await waitForPage(first.driver);
  const saved = await invokeFromPage(first.driver, "plugin:store|set", { path: "user/a.json", key: "k", value: { b: 2, a: "温度" } });
  assert.equal(saved.ok, true);
  await invokeFromPage(first.driver, "plugin:store|save", { path: "user/a.json" });
  // Set but not saved: only the exit handler writes it.
  await invokeFromPage(first.driver, "plugin:store|set", { path: "profile.json", key: "cur_project_name", value: "lamp" });
  await first.driver.close();
  assert.equal(await first.waitForExit(), 0);
  await first.quit();
  const profile = join(configDir(home), "profile.json");
  assert.ok(existsSync(profile));
  assert.deepEqual(JSON.parse(readFileSync(profile, "utf8")), { cur_project_name: "lamp" });
  assert.equal(readFileSync(join(configDir(home), "user/a.json"), "utf8"), '{"k":{"a":"温度","b":2}}');

  const second = await launchApp({ configHome: home });
  try {
    await waitForPage(second.driver);
    assert.deepEqual(await invokeFromPage(second.driver, "plugin:store|get", { path: "user/a.json", key: "k" }), {
      ok: true,
      value: { a: "温度", b: 2 },
    });
  } finally {
    await second.quit();
  }
});

test("without a display the app cannot be built and ends with status 101", () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const run = spawnSync(APP, [], { env, encoding: "utf8", timeout: 20000 });
  assert.equal(run.status, 101);
  assert.match(run.stderr, /error while running the qel-tools application/);
});
