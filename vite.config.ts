import { defineConfig } from "vite";
import vue from "@vitejs/plugin-vue";
import ElementPlus from "unplugin-element-plus/vite";
import VueI18nPlugin from "@intlify/unplugin-vue-i18n/vite";
import { fileURLToPath } from "node:url";

const web = fileURLToPath(new URL("./web", import.meta.url));

// The native host embeds dist/; development builds load from the dev server on 1420.
export default defineConfig({
  root: web,
  plugins: [
    vue(),
    // Each Element Plus component imported by name brings its own style sheet, not the whole library's.
    ElementPlus({}),
    // The language texts are compiled here, so the page ships vue-i18n without its message compiler.
    VueI18nPlugin({
      include: [fileURLToPath(new URL("./web/shell/messages.ts", import.meta.url))],
      dropMessageCompiler: true,
      fullInstall: false,
    }),
  ],
  define: {
    // vue-i18n 9 runs the compiled texts only with this flag; the plugin sets it for later versions.
    __INTLIFY_JIT_COMPILATION__: true,
    // Every view is a <script setup> component and the libraries use no options: Vue leaves out
    // its options API.
    __VUE_OPTIONS_API__: false,
  },
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: fileURLToPath(new URL("./dist", import.meta.url)),
    emptyOutDir: true,
    target: "es2021",
  },
  test: {
    root: web,
    environment: "happy-dom",
    include: ["**/*.test.ts"],
    setupFiles: ["testing/isolation.ts"],
    // The view tests mount Element Plus drawers and tables: about a second on a quiet machine, several
    // times that on a shared one with every core busy. A test that hangs still fails, after 30 s.
    testTimeout: 30_000,
    hookTimeout: 30_000,
    // Node would load async-validator's CommonJS build under Element Plus's ES modules, where
    // its default export is no constructor: form rules would never fail. vue-i18n goes through
    // the build's aliases and flags, so the tests run the compiled texts as the page does.
    server: { deps: { inline: ["element-plus", "vue-i18n", "@intlify/core-base"] } },
  },
});
