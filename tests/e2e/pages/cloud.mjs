// The cloud views as a user finds them: the credential editors, the data-point tables with
// their script dialog, the control settings, and the file-open dialog of the thing-model import.
import { execFileSync } from "node:child_process";
import { By, Key, until } from "selenium-webdriver";
import { setTimeout as sleep } from "node:timers/promises";
import { waitFor } from "../harness.mjs";

export { writeProjects, describedProject } from "../harness.mjs";

// Select all, delete, type: each as its own step, or the typed text is lost after the chord.
async function replaceText(input, text) {
  await input.click();
  await input.sendKeys(Key.chord(Key.CONTROL, "a"));
  await input.sendKeys(Key.BACK_SPACE);
  if (text !== "") await input.sendKeys(text);
}

const xpathText = (text) => (text.includes("'") ? `"${text}"` : `'${text}'`);

async function visibleButton(driver, scope, label) {
  const buttons = await driver.findElements(By.xpath(`${scope}//button[normalize-space(.)=${xpathText(label)}]`));
  for (const b of buttons) if (await b.isDisplayed()) return b;
  throw new Error(`no visible button ${JSON.stringify(label)}`);
}

/** Clicks a button of the credential editor or of the table's footer. */
export async function clickFooter(driver, label) {
  await (await visibleButton(driver, "//div[contains(@class,'button-drawer-footer')]", label)).click();
}

// ---- dialogs ----

/** "open", "closed", or "moving" while the dialog fades in or out (its overlay takes clicks). */
export function dialogState(driver, cls) {
  return driver.executeScript(`
    const overlay = document.querySelector(".${cls}")?.closest(".el-overlay");
    if (!overlay || getComputedStyle(overlay).display === "none") return "closed";
    return [...overlay.classList].some((c) => c.endsWith("-active")) ? "moving" : "open";`);
}

export async function waitForDialog(driver, cls, open, ms = 3000) {
  const want = open ? "open" : "closed";
  const end = Date.now() + ms;
  let state;
  while ((state = await dialogState(driver, cls)) !== want) {
    if (Date.now() > end) throw new Error(`${cls} stays ${state}`);
    await sleep(50);
  }
}

// ---- credential editors ----

/** The editor's rows: [label, placeholder, value]. */
export function keyFields(driver) {
  return driver.executeScript(`
    return [...document.querySelectorAll(".app-key-editor .el-form-item")].map((item) => {
      const input = item.querySelector("input");
      return [item.querySelector(".el-form-item__label").textContent, input.placeholder, input.value];
    });`);
}

export function keyButtons(driver) {
  return driver.executeScript(
    `return [...document.querySelectorAll(".app-key-editor .button-drawer-footer button")].map((b) => b.textContent.trim())`,
  );
}

/** Types into the editor's field (by its record field name), replacing what it holds. */
export async function typeKeyField(driver, field, text) {
  const input = await driver.findElement(By.css(`.app-key-editor .app-key-${field} input`));
  await replaceText(input, text);
}

// ---- data-point tables ----

// The table holds only the lines near its visible part; "line" below counts those lines.
const TABLE = ".app-thing-table";
const BODY = `${TABLE} .el-table__body-wrapper`;
const LINES = `${BODY} tbody tr`;
const HEADER_BOX = `${TABLE} .el-table__header-wrapper .el-checkbox`;

/** The table's lines: {tag, identifier, dataType, value, selected, editing}; tag is the name column. */
export function tableRows(driver) {
  return driver.executeScript(`
    return [...document.querySelectorAll(${JSON.stringify(LINES)})].map((tr) => {
      const td = [...tr.querySelectorAll("td")];
      const text = (cell) => { const i = cell.querySelector("input"); return i ? i.value : cell.textContent.trim(); };
      return { tag: text(td[1]), identifier: text(td[2]), dataType: text(td[3]),
               value: td[4].querySelector("input").value,
               selected: !!td[0].querySelector(".el-checkbox.is-checked"),
               editing: !!td[1].querySelector("input") };
    });`);
}

/** The line that shows the row with this identifier, or -1 while the row is outside the window. */
export async function lineOf(driver, identifier) {
  return (await tableRows(driver)).findIndex((r) => r.identifier === identifier);
}

export function tableHeaders(driver) {
  return driver.executeScript(
    `return [...document.querySelectorAll(".app-thing-table .el-table__header-wrapper th")].map((th) => th.textContent.trim())`,
  );
}

export function footerButtons(driver) {
  return driver.executeScript(
    `return [...document.querySelectorAll(".app-thing-table .button-drawer-footer button")].map((b) => b.textContent.trim())`,
  );
}

async function rowCell(driver, line, column) {
  const lines = await driver.findElements(By.css(LINES));
  return (await lines[line].findElements(By.css("td")))[column];
}

/** Clicks the selection box of a line (0-based). */
export async function toggleRow(driver, line) {
  await (await (await rowCell(driver, line, 0)).findElement(By.css(".el-checkbox"))).click();
}

/** The selection column's header box: "checked", "indeterminate" or "clear". */
export function headerBoxState(driver) {
  return driver.executeScript(`
    const box = document.querySelector(${JSON.stringify(HEADER_BOX)});
    if (box.querySelector(".is-indeterminate")) return "indeterminate";
    return box.classList.contains("is-checked") ? "checked" : "clear";`);
}

export async function clickHeaderBox(driver) {
  await (await driver.findElement(By.css(HEADER_BOX))).click();
}

/** Turns the mouse wheel over the table until the row (0-based, of all rows) is at its top. */
export async function scrollTableTo(driver, row) {
  const place = () =>
    driver.executeScript(`
    const wrap = document.querySelector(${JSON.stringify(BODY)}).querySelector(".el-scrollbar__wrap");
    return [wrap.scrollTop, document.querySelector(${JSON.stringify(LINES)}).offsetHeight, wrap.scrollHeight - wrap.clientHeight];`);
  const [top, line, max] = await place();
  const target = Math.min(row * line, max);
  await driver
    .actions()
    .scroll(0, 0, 0, target - top, await driver.findElement(By.css(BODY)))
    .perform();
  // WebKitWebDriver sends a wheel's delta less the one before it until the actions are released.
  await driver.actions().clear();
  await waitFor(async () => Math.abs((await place())[0] - target) < 1, `the table scrolled to row ${row}`);
  // The window follows the scroll in the next frames.
  await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
}

/** Double-clicks a text cell of a line (1 tag, 2 identifier, 3 type) and types into its input. */
export async function editCell(driver, line, column, text) {
  const cell = await rowCell(driver, line, column);
  await driver.actions().doubleClick(cell).perform();
  const input = await driver.wait(until.elementLocated(By.css(`${LINES}:nth-child(${line + 1}) td:nth-child(${column + 1}) input`)), 3000);
  await replaceText(input, text);
}

export async function typeValue(driver, line, text) {
  const input = await (await rowCell(driver, line, 4)).findElement(By.css("input"));
  await replaceText(input, text);
}

/** The report button at the end of a line. */
export async function reportRow(driver, line) {
  const buttons = await driver.findElements(By.css(".app-thing-table .app-thing-report"));
  await buttons[line].click();
}

/** Opens the script dialog, types the script (lines joined by line breaks) and confirms. */
export async function importScript(driver, lines) {
  if ((await dialogState(driver, "app-script-dialog")) !== "open") {
    await clickFooter(driver, "脚本");
    await waitForDialog(driver, "app-script-dialog", true);
  }
  const area = await driver.wait(until.elementLocated(By.css(".app-script-dialog textarea")), 3000);
  await driver.wait(until.elementIsVisible(area), 3000);
  await replaceText(area, "");
  for (const [i, line] of lines.entries()) {
    if (i > 0) await area.sendKeys(Key.ENTER);
    await area.sendKeys(line);
  }
  await (await visibleButton(driver, "//div[contains(@class,'app-script-dialog')]", "Confirm")).click();
}

export function scriptPlaceholder(driver) {
  return driver.executeScript(`return document.querySelector(".app-script-dialog textarea").placeholder`);
}

// ---- control settings ----

/** The dialog's rows as [label, [choices], chosen]. */
export function controlRows(driver) {
  return driver.executeScript(`
    return [...document.querySelectorAll(".app-control-row")].filter((r) => r.offsetParent !== null).map((row) => [
      row.querySelector(".mx-1").textContent,
      [...row.querySelectorAll(".el-radio")].map((r) => r.textContent.trim()),
      row.querySelector(".el-radio.is-checked")?.textContent.trim() ?? null,
    ]);`);
}

// True for an element whose class list holds `name` itself (not "app-control-rows" for "app-control-row").
const hasClass = (name) => `contains(concat(' ', normalize-space(@class), ' '), ' ${name} ')`;

/** Picks a choice in the row whose label is `label`. */
export async function chooseControl(driver, label, choice) {
  const row = await driver.findElement(By.xpath(`//div[${hasClass("app-control-row")}][.//*[normalize-space(.)=${xpathText(label)}]]`));
  await (await row.findElement(By.xpath(`.//label[${hasClass("el-radio")}][normalize-space(.)=${xpathText(choice)}]`))).click();
}

export async function controlButton(driver, label) {
  await (await visibleButton(driver, "//div[contains(@class,'app-control-settings')]", label)).click();
}

// ---- the file-open dialog ----

/**
 * Answers the host's file chooser as a user does: waits for its window, opens the location
 * field with ctrl+L, types the path and presses Return.
 */
export async function chooseFileInDialog(path, title = "Open", ms = 10000) {
  const end = Date.now() + ms;
  let id = "";
  while (!id && Date.now() < end) {
    try {
      id = execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { encoding: "utf8" })
        .trim()
        .split("\n")
        .at(-1);
    } catch {
      await sleep(100);
    }
  }
  if (!id) throw new Error(`no ${title} dialog`);
  await sleep(500);
  execFileSync("xdotool", ["windowfocus", "--sync", id]);
  execFileSync("xdotool", ["key", "--clearmodifiers", "ctrl+l"]);
  await sleep(300);
  execFileSync("xdotool", ["type", "--delay", "20", path]);
  await sleep(300);
  execFileSync("xdotool", ["key", "Return"]);
}
