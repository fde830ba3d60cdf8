// The generic view (common commands, provisioning row) and the firmware view, as a user
// finds them in the window.
import { By, Key } from "selenium-webdriver";
import { setTimeout as sleep } from "node:timers/promises";
import { logRows } from "./console.mjs";

const xpathText = (text) => (text.includes("'") ? `"${text}"` : `'${text}'`);

/** Clicks the view pane's button with exactly this label. */
export async function clickButton(driver, label) {
  const button = await driver.findElement(By.xpath(`//button[normalize-space(.)=${xpathText(label)}]`));
  await button.click();
}

export function buttonLabels(driver, scope) {
  return driver.executeScript(`return [...document.querySelectorAll(arguments[0] + " button")].map((b) => b.textContent.trim())`, scope);
}

// Deletes what the field holds and types the text, as a user does.
async function typeOver(driver, selector, text) {
  const input = await driver.findElement(By.css(selector));
  const held = (await input.getAttribute("value")) ?? "";
  await input.sendKeys(Key.END, ...Array(held.length).fill(Key.BACK_SPACE), text);
}

/** Types into the provisioning row's time-out field, replacing what it held. */
export const typeTimeout = (driver, text) => typeOver(driver, ".app-provision-timeout input", text);

// Firmware view.
export const MCU_OTA = ".app-mcu-ota";

export function settingLabels(driver) {
  return driver.executeScript(`return [...document.querySelectorAll(".app-mcu-ota .mx-1")].map((e) => e.textContent.trim())`);
}

export function dividerTexts(driver) {
  return driver.executeScript(`return [...document.querySelectorAll(".el-divider")].map((e) => e.textContent.trim())`);
}

/** Picks the radio with this text in a settings group: "trans-type", "buffer-size" or "ota-auto". */
export async function chooseRadio(driver, group, text) {
  const radio = await driver.findElement(
    By.xpath(`//*[contains(@class,'app-${group}')]//label[contains(@class,'el-radio')][normalize-space(.)=${xpathText(text)}]`),
  );
  await radio.click();
  await sleep(100);
}

/** The checked radio's text in each group present: {"buffer-size": "1024", ...}. */
export function checkedRadios(driver) {
  return driver.executeScript(`
    const out = {};
    for (const group of ["trans-type", "buffer-size", "ota-auto"]) {
      const checked = document.querySelector(".app-" + group + " .el-radio.is-checked");
      if (checked) out[group] = checked.textContent.trim();
    }
    return out;`);
}

export const typeMcuVersion = (driver, text) => typeOver(driver, ".app-mcu-version input", text);

export function mcuVersionShown(driver) {
  return driver.executeScript(`return document.querySelector(".app-mcu-version input").value`);
}

/**
 * Collects every log row seen while it runs, also those the 50-row log drops meanwhile;
 * stop() answers them in order.
 */
export function watchLog(driver, everyMs = 150) {
  const seen = new Map();
  let running = true;
  const look = async () => {
    for (const row of await logRows(driver)) {
      const key = `${row.date}|${row.raw}|${row.detail}`;
      if (!seen.has(key)) seen.set(key, row);
    }
  };
  const loop = (async () => {
    while (running) {
      await look();
      await sleep(everyMs);
    }
  })();
  return {
    async stop() {
      running = false;
      await loop;
      // Under a busy line the log's view follows within half a second.
      await sleep(700);
      await look();
      return [...seen.values()];
    },
  };
}
