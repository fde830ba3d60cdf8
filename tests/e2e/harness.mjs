// Starts the real app under WebKitWebDriver and hands the test a selenium driver.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, existsSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import net from "node:net";
import assert from "node:assert/strict";
import { isDeepStrictEqual } from "node:util";
import { Builder } from "selenium-webdriver";
import { setTimeout as sleep } from "node:timers/promises";
import { after } from "node:test";

const here = dirname(fileURLToPath(import.meta.url));
export const APP = process.env.QEL_APP ?? join(here, "../../build-e2e/qel-tools");
export const APP_ORIGIN = "app://localhost";

async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

async function waitForPort(port, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const ok = await new Promise((resolve) => {
      const s = net.connect(port, "127.0.0.1", () => (s.end(), resolve(true)));
      s.on("error", () => resolve(false));
    });
    if (ok) return;
    await sleep(50);
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

// Every app a test file started is quit at its end, also one whose set-up failed before the
// test got hold of it: a running app keeps the file's process, and the whole run, alive.
const running = new Set();
after(async () => {
  for (const app of running) await app.quit();
});

/** Polls `check` until it gives a truthy value, which it returns; fails after `ms`. */
export async function waitFor(check, what, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

/**
 * Reads until `read` gives `expected` (deep equality), for what the page shows some time after an
 * action: a fixed sleep before the check fails once the machine is busy. After `ms` one more read
 * fails the assertion, with its diff.
 */
export async function settles(read, expected, what, ms = 10000) {
  try {
    await waitFor(async () => isDeepStrictEqual(await read(), expected), what, ms);
  } catch {
    assert.deepStrictEqual(await read(), expected, what);
  }
}

// A fresh configuration home, so every test starts from an empty store.
export function makeConfigHome() {
  return mkdtempSync(join(tmpdir(), "qel-e2e-"));
}

export function configDir(home) {
  return join(home, "com.vornik.qel-tools");
}

/** Writes the profile and the project files before the app starts: {name: document}. */
export function writeProjects(home, current, projects) {
  const dir = configDir(home);
  mkdirSync(join(dir, "user"), { recursive: true });
  writeFileSync(join(dir, "profile.json"), JSON.stringify({ cur_project_name: current, user: Object.keys(projects) }));
  for (const [name, doc] of Object.entries(projects)) writeFileSync(join(dir, "user", `${name}.json`), JSON.stringify(doc));
}

/**
 * A project document holding only its description, from a name like lamp@115200@linkkit@raw;
 * the parts a name lacks are "", so test@115200 gives the default project's record.
 */
export function describedProject(name) {
  const [, baudrate = "", cloud = "", date_format = ""] = name.split("@");
  return { description: { name, baudrate, cloud, date_format } };
}

/**
 * Launches the app. Options: configHome (XDG_CONFIG_HOME for the app), bind ("pty:device"
 * to show a pty as a serial device), env (extra variables).
 * Returns { driver, configHome, statusFile, stdout, quit(), waitForExit() }.
 */
export async function launchApp(options = {}) {
  const configHome = options.configHome ?? makeConfigHome();
  const statusFile = join(configHome, "exit-status");
  rmSync(statusFile, { force: true });
  const port = await freePort();
  const env = {
    ...process.env,
    XDG_CONFIG_HOME: configHome,
    QEL_APP: APP,
    QEL_E2E_STATUS_FILE: statusFile,
    ...(options.bind ? { QEL_E2E_BIND: options.bind } : {}),
    ...(options.env ?? {}),
  };
  const webdriver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
  const output = { text: "" };
  webdriver.stdout.on("data", (d) => (output.text += d));
  webdriver.stderr.on("data", (d) => (output.text += d));
  await waitForPort(port, 10000);

  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({
      browserName: "qel-tools",
      "webkitgtk:browserOptions": { binary: join(here, "app-wrapper.sh"), args: ["--automation"] },
    })
    .build();

  let quitted = false;
  const app = {
    driver,
    configHome,
    statusFile,
    output,
    // Waits until the app has ended and answers its exit status (null on time-out).
    async waitForExit(ms = 10000) {
      const end = Date.now() + ms;
      while (Date.now() < end) {
        if (existsSync(statusFile)) {
          const text = readFileSync(statusFile, "utf8").trim();
          if (text !== "") return Number(text);
        }
        await sleep(50);
      }
      return null;
    },
    async quit() {
      if (quitted) return;
      quitted = true;
      running.delete(app);
      try {
        // A window stuck behind a modal dialog may never answer.
        await Promise.race([driver.quit(), sleep(15000, undefined, { ref: false })]);
      } catch {
        // The app may already be gone.
      }
      webdriver.kill("SIGTERM");
    },
  };
  running.add(app);
  return app;
}

// Waits until the page has started (its script ran and the host interface answered).
export async function waitForPage(driver, ms = 15000) {
  await driver.wait(async () => {
    try {
      return await driver.executeScript("return document.readyState === 'complete' && !!window.__QEL__");
    } catch {
      return false;
    }
  }, ms);
}

// Calls the host from the page through its own channel; answers {ok, value}.
export async function invokeFromPage(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const [cmd, args, done] = arguments;
     window.__QEL__.invoke(cmd, args).then((value) => done({ ok: true, value }), (value) => done({ ok: false, value }));`,
    cmd,
    args,
  );
}

// The X window of the app: its title and outer geometry, read with xdotool.
export function xWindow(title) {
  const ids = execFileSync("xdotool", ["search", "--name", `^${title}$`], { encoding: "utf8" })
    .trim()
    .split("\n");
  const id = ids[ids.length - 1];
  const name = execFileSync("xdotool", ["getwindowname", id], { encoding: "utf8" }).trim();
  const geo = execFileSync("xdotool", ["getwindowgeometry", "--shell", id], { encoding: "utf8" });
  const get = (k) => Number(new RegExp(`${k}=(\\d+)`).exec(geo)?.[1]);
  return { id, name, width: get("WIDTH"), height: get("HEIGHT") };
}
