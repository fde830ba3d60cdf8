import { nextTick, ref } from "vue";
import type { Router } from "vue-router";
import { getName, getVersion } from "../host";
import { startConsole } from "../console/console";
import { getProfileList, getProfileText, loadProject } from "../state/projectStore";
import { currentProjectName, defaultProjectRecord, projectList } from "../state/projectState";

export const appVersion = ref("");
export const uiSettings = { language: "zh" };

// Each request waits for the one before; a failed one is logged and start-up goes on,
// so the page always mounts.
async function step<T>(what: string, run: () => Promise<T>): Promise<T | undefined> {
  try {
    return await run();
  } catch (error) {
    console.error(what + " failed:", error);
    return undefined;
  }
}

export async function startPage(): Promise<void> {
  const version = await step("version", getVersion);
  if (version !== undefined) appVersion.value = version;
  // Read by type: a "user" that is no list counts as absent, its entries that are no text are
  // left out, and a "cur_project_name" that is no text is unset.
  currentProjectName.value = await step("cur_project_name", () => getProfileText("cur_project_name"));
  const list = await step("user", () => getProfileList("user"));
  console.log("cur_project_name: " + currentProjectName.value);
  if (list !== undefined) {
    projectList.value = list;
    await step("load project", loadProject);
  } else {
    projectList.value = [defaultProjectRecord().name];
  }
  startConsole();
}

// Once the first child view is mounted and painted (two animation frames), the page asks the host
// for its name: the host's call log then marks the first screen for the start-up benchmark.
export function markFirstScreen(router: Router): void {
  const stop = router.afterEach((to, _from, failure) => {
    if (failure || to.matched.length < 2) return;
    stop();
    void nextTick(() => requestAnimationFrame(() => requestAnimationFrame(() => void getName().catch(() => undefined))));
  });
}
