// The hand-typed hex sender behind "自定义指令".
import { By, Key, until } from "selenium-webdriver";
import { setTimeout as sleep } from "node:timers/promises";

const VIEW = ".app-custom";

export async function waitForCustom(driver, ms = 5000) {
  const view = await driver.wait(until.elementLocated(By.css(VIEW)), ms);
  await driver.wait(until.elementIsVisible(view), ms);
}

/** Types `text` into the empty or filled text area, replacing what it held. */
export async function typeHex(driver, text) {
  const area = await driver.findElement(By.css(`${VIEW} textarea`));
  await area.click();
  const old = await area.getAttribute("value");
  await area.sendKeys(Key.END, ...Array(old.length).fill(Key.BACK_SPACE));
  // One sendKeys per line: the driver types "\n" as Enter.
  const lines = text.split("\n");
  for (let i = 0; i < lines.length; i++) {
    if (i > 0) await area.sendKeys(Key.ENTER);
    if (lines[i] !== "") await area.sendKeys(lines[i]);
  }
}

export async function chooseMode(driver, mode) {
  await driver.findElement(By.xpath(`//*[contains(@class,'app-custom-mode')]//label[normalize-space(.)='${mode}']`)).click();
  await sleep(100);
}

export async function send(driver) {
  await driver.findElement(By.css(`${VIEW} .app-custom-send`)).click();
  await sleep(100);
}

/** {text, placeholder, mode} as the view shows them. */
export function customState(driver) {
  return driver.executeScript(`
    const area = document.querySelector("${VIEW} textarea");
    const checked = document.querySelector("${VIEW} .el-radio.is-checked");
    return { text: area.value, placeholder: area.placeholder, mode: checked ? checked.textContent.trim() : "" };`);
}
