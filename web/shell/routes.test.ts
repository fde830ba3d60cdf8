import { describe, expect, it, vi } from "vitest";
import { createMemoryHistory, createRouter } from "vue-router";
import { routePathFor } from "./routes";
import { childRoutes } from "./router";

vi.spyOn(console, "log").mockImplementation(() => {});

describe("routePathFor", () => {
  // cloud, format, then what index, control, mcu_ota and custom lead to
  it.each([
    ["", "", "/test", "/test", "/test", "/test"],
    ["", "json", "/test", "/test", "/test", "/test"],
    ["linkkit", "json", "/linkkit_index", "/linkkit_json", "/mcu_ota", "/custom"],
    ["linkkit", "raw", "/linkkit_index", "/linkkit_raw", "/mcu_ota", "/custom"],
    ["zub", "json", "/zub_index", "/zub_json", "/mcu_ota", "/custom"],
    ["zub", "raw", "/zub_index", "/zub_raw", "/mcu_ota", "/custom"],
    ["joylink", "json", "/joylink_index", "/test", "/mcu_ota", "/custom"],
    ["joylink", "raw", "/joylink_index", "/joylink_raw", "/mcu_ota", "/custom"],
    ["andlink", "json", "/andlink_index", "/andlink_json", "/mcu_ota", "/custom"],
    ["andlink", "raw", "/andlink_index", "/test", "/mcu_ota", "/custom"],
    ["aws", "tlv", "/aws_index", "/test", "/mcu_ota", "/custom"],
    ["harmony", "json", "/test", "/test", "/mcu_ota", "/custom"],
  ])("%j %j", (cloud, format, ...paths) => {
    expect(["index", "control", "mcu_ota", "custom"].map((menu) => routePathFor(cloud, format, menu))).toEqual(paths);
  });

  it("writes the request and the looked-up path to the console", () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    log.mockClear();
    routePathFor("linkkit", "raw", "control");
    expect(log.mock.calls.map((c) => c[0])).toEqual(["router path: cloud=linkkit format=raw menu=control", "/linkkit_raw"]);
  });
});

describe("the route table", () => {
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: "/", children: childRoutes, component: {} }] });
  it.each([
    ["/custom", "/Custom"],
    ["/CUSTOM/", "/Custom"],
    ["/Linkkit_Raw", "/linkkit_raw"],
    ["/test/", "/test"],
  ])("%s shows the view of %s", (path, routePath) => {
    expect(router.resolve(path).matched.at(-1)?.path).toBe(routePath);
  });
});
