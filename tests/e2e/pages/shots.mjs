// Screenshots of the window for a person to look at: into $QEL_E2E_SHOTS, or a temp folder.
import { mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export async function saveShot(driver, name) {
  const dir = process.env.QEL_E2E_SHOTS ?? join(tmpdir(), "qel-shots");
  mkdirSync(dir, { recursive: true });
  const file = join(dir, `${name}.png`);
  writeFileSync(file, await driver.takeScreenshot(), "base64");
  return file;
}
