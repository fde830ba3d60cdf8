// The toolbar, the traffic log and the view menu, as a user finds them in the window.
import { By, until } from "selenium-webdriver";
import { setTimeout as sleep } from "node:timers/promises";
import { launchApp, waitForPage } from "../harness.mjs";
import { SimModule, lineDevice } from "../sim_module.mjs";

const PORT_SELECT = ".app-port-select";
const PORT_SWITCH = ".app-port-switch";

/** Waits until the layout is mounted (the page mounts after start-up has read the store). */
export async function waitForLayout(driver, ms = 15000) {
  await driver.wait(until.elementLocated(By.css(".app-menu")), ms);
}

/**
 * Starts the app on the store in `home` with the simulated module on the line, and waits for
 * the layout; with `open`, also opens the port from the toolbar. Cleans up if that fails.
 */
export async function startOnLine(home, { open = false } = {}) {
  const sim = await SimModule.start();
  let app;
  try {
    app = await launchApp({ configHome: home, bind: `${sim.slave}:${lineDevice}` });
    await waitForPage(app.driver);
    await waitForLayout(app.driver);
    if (open) await openPort(app.driver, lineDevice);
  } catch (error) {
    await app?.quit();
    sim.stop();
    throw error;
  }
  return { sim, app, driver: app.driver };
}

/** The port names the select offers once its list has been opened (and closed again). */
export async function portOptions(driver) {
  await driver.findElement(By.css(PORT_SELECT)).click();
  await sleep(300);
  const names = await driver.executeScript(
    `return [...document.querySelectorAll(".el-select-dropdown:not([style*='display: none']) .el-select-dropdown__item")]
       .map((e) => e.textContent.trim())`,
  );
  await driver.findElement(By.css(PORT_SELECT)).click();
  await sleep(200);
  return names;
}

const shownPort = (driver) =>
  driver.executeScript(
    `return document.querySelector("${PORT_SELECT} .el-select__placeholder:not(.is-transparent)")?.textContent.trim() ?? ""`,
  );

/**
 * Picks `device` in the port select (the list is fetched afresh on opening). A click while
 * the list is still opening or closing can miss, so it checks what the select shows.
 */
export async function choosePort(driver, device) {
  for (let attempt = 0; attempt < 3; attempt++) {
    await driver.findElement(By.css(PORT_SELECT)).click();
    const item = await driver.wait(
      until.elementLocated(By.xpath(`//li[contains(@class,'el-select-dropdown__item')][normalize-space(.)='${device}']`)),
      5000,
    );
    await driver.wait(until.elementIsVisible(item), 5000);
    await sleep(300);
    await item.click();
    await sleep(300);
    if ((await shownPort(driver)) === device) return;
  }
  throw new Error(`the port select does not show ${device} but ${JSON.stringify(await shownPort(driver))}`);
}

export async function switchIsOn(driver) {
  const cls = await driver.findElement(By.css(PORT_SWITCH)).getAttribute("class");
  return cls.split(/\s+/).includes("is-checked");
}

export async function flipSwitch(driver) {
  await driver.findElement(By.css(PORT_SWITCH)).click();
}

/**
 * Chooses `device` and flips the switch on; waits until the switch stays on. Picking the
 * first port also closes "no port", which turns the switch off 100 ms later: on a loaded
 * machine that can land after the flip, so the flip is tried again, as a user would.
 */
export async function openPort(driver, device) {
  await recordSerialCalls(driver);
  await choosePort(driver, device);
  await sleep(300);
  for (let attempt = 0; attempt < 3; attempt++) {
    if (!(await switchIsOn(driver))) await flipSwitch(driver);
    await sleep(500);
    if (await switchIsOn(driver)) return;
  }
  const calls = await driver.executeScript("return window.__QEL_CALLS__");
  throw new Error(`${device} did not open; the page's serial calls: ${JSON.stringify(calls)}`);
}

// Records the page's serial commands and their answers, for a failure's message. The
// recorder is a member of the host's message-handler object, whose script wrapper WebKit's
// garbage collector drops whenever no script holds it (and makes anew, without the member,
// on the next use): so the page keeps that wrapper in a global of its own, and a recorder
// found missing is put back.
async function recordSerialCalls(driver) {
  await driver.executeScript(`
    const channel = window.webkit.messageHandlers.qel;
    window.__QEL_CALLS_CHANNEL__ = channel;
    if (channel.postMessage.recording) return;
    const calls = (window.__QEL_CALLS__ ??= []);
    const post = channel.postMessage.bind(channel);
    const recording = (message) => {
      const call = { cmd: message.cmd, args: message.args, t: Math.round(performance.now()) };
      if (String(message.cmd).startsWith("uart_")) calls.push(call);
      return post(message).then((answer) => ((call.answer = answer), answer), (e) => { call.error = String(e); throw e; });
    };
    recording.recording = true;
    channel.postMessage = recording;`);
}

/** The log's rows, oldest first: {date, raw, detail, io} with io from the row's class. */
export function logRows(driver) {
  return driver.executeScript(`
    return [...document.querySelectorAll(".app-log-table .el-table__body tr")].map((tr) => {
      const cells = [...tr.querySelectorAll("td")].map((td) => td.textContent);
      const io = tr.classList.contains("rx-row") ? "rx" : tr.classList.contains("tx-row") ? "tx" : "";
      return { date: cells[0], raw: cells[1], detail: cells[2], io };
    });`);
}

/** Waits until the log holds a row that `match` accepts; answers that row. */
export async function waitForLogRow(driver, match, ms = 5000) {
  const end = Date.now() + ms;
  let rows = [];
  while (Date.now() < end) {
    rows = await logRows(driver);
    const row = rows.find(match);
    if (row) return row;
    await sleep(50);
  }
  throw new Error(`no such log row; the log holds ${JSON.stringify(rows)}`);
}

export async function clearLog(driver) {
  await driver.findElement(By.css(".app-clean-button")).click();
}

/** Clicks the view-menu item with this label ("基本指令", "控制指令", "MCU OTA ", "自定义指令"). */
export async function chooseMenu(driver, label) {
  const items = await driver.findElements(By.css(".app-menu .app-menu-item"));
  for (const item of items) {
    if ((await item.getAttribute("textContent")) === label) {
      await item.click();
      return;
    }
  }
  throw new Error(`no menu item ${JSON.stringify(label)}`);
}

export function menuLabels(driver) {
  return driver.executeScript(`return [...document.querySelectorAll(".app-menu .app-menu-item")].map((e) => e.textContent)`);
}

export function currentPath(driver) {
  return driver.executeScript("return location.pathname");
}

/** Texts of the toasts on screen now. */
export function toasts(driver) {
  return driver.executeScript(`return [...document.querySelectorAll(".el-message")].map((e) => e.textContent.trim())`);
}

export async function waitForToast(driver, text, ms = 3000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if ((await toasts(driver)).includes(text)) return;
    await sleep(50);
  }
  throw new Error(`no toast ${JSON.stringify(text)}; shown: ${JSON.stringify(await toasts(driver))}`);
}

export function projectName(driver) {
  return driver.findElement(By.css(".app-project-name")).getText();
}

/** The page's serial commands recorded since the first openPort, by name. */
export function serialCalls(driver) {
  return driver.executeScript("return (window.__QEL_CALLS__ ?? []).map((c) => c.cmd)");
}
