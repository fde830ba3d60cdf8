// Which view a menu choice leads to, by the project's cloud kind and data format.
export const routeMap: Readonly<Record<string, string>> = {
  "aws-index": "/aws_index",
  "andlink-index": "/andlink_index",
  "andlink-json": "/andlink_json",
  "linkkit-index": "/linkkit_index",
  "linkkit-raw": "/linkkit_raw",
  "linkkit-json": "/linkkit_json",
  "zub-index": "/zub_index",
  "zub-raw": "/zub_raw",
  "zub-json": "/zub_json",
  "joylink-index": "/joylink_index",
  "joylink-raw": "/joylink_raw",
};

export type MenuKey = "index" | "control" | "mcu_ota" | "custom";

export function routePathFor(cloud: string, format: string, menu: string): string {
  console.log("router path: cloud=" + cloud + " format=" + format + " menu=" + menu);
  if (cloud === "") return "/test";
  if (menu === "mcu_ota") return "/mcu_ota";
  if (menu === "custom") return "/custom";
  const key = menu === "control" ? cloud + "-" + format : cloud + "-" + menu;
  const path = Object.hasOwn(routeMap, key) ? routeMap[key] : "/test";
  console.log(path);
  return path;
}
