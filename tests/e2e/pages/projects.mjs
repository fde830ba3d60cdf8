// The project menu, the Open and New drawers and the About dialog, as a user finds them.
import { By, Key, until, error } from "selenium-webdriver";
import { setTimeout as sleep } from "node:timers/promises";

const OPEN_DRAWER = ".app-open-drawer";
const NEW_DRAWER = ".app-new-drawer";

/** Clicks once nothing stands over the element any more (a list or drawer still sliding in). */
async function click(element, ms = 3000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      return await element.click();
    } catch (e) {
      if (!(e instanceof error.ElementClickInterceptedError) || Date.now() > end) throw e;
      await sleep(100);
    }
  }
}

/** Waits until an element that slides or zooms in no longer moves. */
async function still(driver, el, what, ms = 5000) {
  let last = "";
  await driver.wait(
    async () => {
      const rect = JSON.stringify(await el.getRect());
      const same = rect === last;
      last = rect;
      if (!same) await sleep(100);
      return same;
    },
    ms,
    `${what} keeps moving`,
  );
}

async function settled(driver, css, ms = 5000) {
  await still(driver, await visible(driver, css), css, ms);
}

/** Chooses "打开" or "新建" in the toolbar's project menu; waits for the drawer. */
export async function chooseProjectMenu(driver, label) {
  await click(await driver.findElement(By.css(".app-project-menu")));
  const item = await driver.wait(
    until.elementLocated(By.xpath(`//li[contains(@class,'el-dropdown-menu__item')][normalize-space(.)='${label}']`)),
    5000,
  );
  await driver.wait(until.elementIsVisible(item), 5000);
  await still(driver, item, label);
  await click(item);
  await settled(driver, label === "打开" ? OPEN_DRAWER : NEW_DRAWER);
}

/** The project-name button: the New drawer in edit mode (nothing for the default project). */
export async function openEditForm(driver) {
  await click(await driver.findElement(By.css(".app-project-name")));
  await settled(driver, NEW_DRAWER);
}

async function visible(driver, css) {
  // The drawers and dialogs are built on their first showing.
  const el = await driver.wait(until.elementLocated(By.css(css)), 5000);
  await driver.wait(until.elementIsVisible(el), 5000);
  return el;
}

export async function isShown(driver, css) {
  const found = await driver.findElements(By.css(css));
  return found.length > 0 && (await found[0].isDisplayed());
}
export const openDrawerShown = (driver) => isShown(driver, OPEN_DRAWER);
export const newDrawerShown = (driver) => isShown(driver, NEW_DRAWER);

/** Waits out the closing slide of a drawer or dialog. */
export async function waitForHidden(driver, css, ms = 3000) {
  await driver.wait(async () => !(await isShown(driver, css)), ms, `${css} is still shown`);
}

/** The Open drawer's lines: [{name, primary, deletable}]. */
export async function openEntries(driver) {
  await visible(driver, OPEN_DRAWER);
  return driver.executeScript(`
    return [...document.querySelectorAll("${OPEN_DRAWER} .app-project-entry")].map((line) => {
      const [name] = line.querySelectorAll("button");
      return {
        name: name.textContent.trim(),
        primary: name.classList.contains("el-button--primary"),
        deletable: !!line.querySelector(".app-project-delete"),
      };
    });`);
}

async function entry(driver, name) {
  const lines = await driver.findElements(By.css(`${OPEN_DRAWER} .app-project-entry`));
  for (const line of lines) {
    const [button] = await line.findElements(By.css("button"));
    if ((await button.getText()) === name) return { line, button };
  }
  throw new Error(`no entry ${name} in the Open drawer`);
}

export async function openEntry(driver, name) {
  await click((await entry(driver, name)).button);
}

export async function deleteEntry(driver, name) {
  const { line } = await entry(driver, name);
  await click(await line.findElement(By.css(".app-project-delete")));
}

export async function typeName(driver, text) {
  const input = await visible(driver, `${NEW_DRAWER} .app-form-name input`);
  await click(input);
  // Erased key by key: the driver's clear() leaves the field's model as it was.
  const old = await input.getAttribute("value");
  await input.sendKeys(Key.END, ...Array(old.length).fill(Key.BACK_SPACE));
  // Leaving the field runs its rules.
  await input.sendKeys(text, Key.TAB);
  await sleep(200);
}

/** Picks `value` in the form's select `field` ("baudrate", "cloud" or "format"). */
export async function choose(driver, field, value) {
  await click(await visible(driver, `${NEW_DRAWER} .app-form-${field}`));
  const end = Date.now() + 5000;
  while (Date.now() < end) {
    for (const item of await driver.findElements(
      By.xpath(`//li[contains(@class,'el-select-dropdown__item')][normalize-space(.)='${value}']`),
    )) {
      if (await item.isDisplayed()) {
        // The list zooms in: a click before it stands still hits the neighbouring choice.
        await still(driver, item, value);
        await click(item);
        await sleep(300);
        const shown = (await formFields(driver))[field];
        if (shown !== value) throw new Error(`${field} shows ${shown} after choosing ${value}`);
        return;
      }
    }
    await sleep(50);
  }
  throw new Error(`no choice ${value} for ${field}`);
}

/** The choices a select offers now (opens and closes its list). */
export async function choices(driver, field) {
  await click(await visible(driver, `${NEW_DRAWER} .app-form-${field}`));
  await sleep(300);
  const names = await driver.executeScript(`
    return [...document.querySelectorAll(".el-select-dropdown")]
      .filter((d) => d.offsetParent !== null)
      .flatMap((d) => [...d.querySelectorAll(".el-select-dropdown__item")].map((e) => e.textContent.trim()));`);
  // A click beside the list closes it; a label would focus its field instead.
  await click(await driver.findElement(By.css(`${NEW_DRAWER} .el-drawer__header`)));
  await sleep(300);
  return names;
}

/** The form's fields as shown: {name, baudrate, cloud, format} plus which selects are locked. */
export function formFields(driver) {
  return driver.executeScript(`
    const d = document.querySelector("${NEW_DRAWER}");
    const select = (f) => d.querySelector(".app-form-" + f + " .el-select__selected-item:not(.el-select__input-wrapper)");
    const shown = (f) => (select(f).classList.contains("is-transparent") ? "" : select(f).textContent.trim());
    return {
      name: d.querySelector(".app-form-name input").value,
      baudrate: shown("baudrate"), cloud: shown("cloud"), format: shown("format"),
      locked: ["baudrate", "cloud", "format"].filter((f) => d.querySelector(".app-form-" + f + " .is-disabled")),
    };`);
}

/** The rule messages under the fields, top to bottom. */
export async function formErrors(driver) {
  await sleep(250);
  return driver.executeScript(
    `return [...document.querySelectorAll("${NEW_DRAWER} .el-form-item__error")].map((e) => e.textContent.trim())`,
  );
}

export async function confirmForm(driver) {
  await click(await driver.findElement(By.css(`${NEW_DRAWER} .app-form-confirm`)));
  await sleep(300);
}

export async function cancelForm(driver) {
  await click(await driver.findElement(By.css(`${NEW_DRAWER} .app-form-cancel`)));
  await sleep(300);
}

/** Closes the drawer or dialog on top by its close button. */
export async function closeOverlay(driver, css) {
  await click(await driver.findElement(By.css(`${css} .el-drawer__close-btn, ${css} .el-dialog__headerbtn`)));
  await sleep(400);
}
export const OPEN = OPEN_DRAWER;
export const NEW = NEW_DRAWER;

/** Opens About by the settings button; answers its title and body texts. */
export async function openAbout(driver) {
  await click(await driver.findElement(By.css(".app-settings")));
  const dialog = await visible(driver, ".app-about-dialog .el-dialog");
  await settled(driver, ".app-about-dialog .el-dialog");
  return {
    title: await dialog.findElement(By.css(".el-dialog__title")).getText(),
    body: await dialog.findElement(By.css(".el-dialog__body")).getText(),
  };
}

/** Waits until the project-name button reads `name`. */
export async function waitForProjectName(driver, name, ms = 5000) {
  const button = await driver.findElement(By.css(".app-project-name"));
  await driver.wait(async () => (await button.getText()) === name, ms, `project name is not ${name}`);
}

/** Clicks the form's select `field` ("baudrate", "cloud" or "format"), which focuses it and opens its list. */
export async function focusSelect(driver, field) {
  const select = await visible(driver, `${NEW_DRAWER} .app-form-${field}`);
  // The select's own input, kept out of sight, is what takes the focus.
  const input = await select.findElement(By.css("input"));
  await click(select);
  await driver.wait(() => driver.executeScript("return document.activeElement === arguments[0]", input), 3000, `${field} has no focus`);
  await sleep(300);
}

/** Whether the list of the form's select `field` is open. */
export async function selectListShown(driver, field) {
  const input = await driver.findElement(By.css(`${NEW_DRAWER} .app-form-${field} input`));
  return (await input.getAttribute("aria-expanded")) === "true";
}

/** Escape on whatever holds the focus, then the time a list or drawer takes to go. */
export async function pressEscape(driver) {
  await driver.switchTo().activeElement().sendKeys(Key.ESCAPE);
  await sleep(400);
}
