import { createRouter, createWebHistory, type RouteRecordRaw, type Router } from "vue-router";
// The layout and the first-run start view (with the common commands it holds) come with the
// page's first load; the other views load when first shown.
import Home from "./Home.vue";
import TestIndex from "../protocol/views/TestIndex.vue";
import CommCmd from "../protocol/views/CommCmd.vue";

// Paths match whatever their letter case and with or without a trailing "/".
export const childRoutes: RouteRecordRaw[] = [
  { path: "/test", component: TestIndex },
  { path: "/basic", component: CommCmd },
  { path: "/mcu_ota", component: () => import("../protocol/views/McuOta.vue") },
  { path: "/Custom", component: () => import("../console/Custom.vue") },
  { path: "/linkkit_index", component: () => import("../cloud/linkkit/Index.vue") },
  { path: "/linkkit_json", component: () => import("../cloud/CtlJson.vue") },
  { path: "/linkkit_raw", component: () => import("../cloud/CtlRaw.vue") },
  { path: "/aws_index", component: () => import("../cloud/aws/Index.vue") },
  { path: "/andlink_index", component: () => import("../cloud/andlink/Index.vue") },
  { path: "/andlink_json", component: () => import("../cloud/CtlJson.vue") },
  { path: "/zub_index", component: () => import("../cloud/zub/Index.vue") },
  { path: "/zub_raw", component: () => import("../cloud/CtlRaw.vue") },
  { path: "/zub_json", component: () => import("../cloud/CtlJson.vue") },
  { path: "/joylink_index", component: () => import("../cloud/joylink/Index.vue") },
  { path: "/joylink_raw", component: () => import("../cloud/CtlRaw.vue") },
];

export function makeRouter(): Router {
  return createRouter({
    history: createWebHistory(),
    sensitive: false,
    strict: false,
    routes: [{ path: "/", name: "Home", component: Home, children: childRoutes }],
  });
}
