import { defineConfig } from "vite";
import vue from "@vitejs/plugin-vue";
import { fileURLToPath } from "node:url";

// The native host embeds dist/; development builds load from the dev server on 1420.
export default defineConfig({
  root: fileURLToPath(new URL("./web", import.meta.url)),
  plugins: [vue()],
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: fileURLToPath(new URL("./dist", import.meta.url)),
    emptyOutDir: true,
    target: "es2021",
  },
  test: {
    root: fileURLToPath(new URL("./web", import.meta.url)),
    environment: "happy-dom",
    include: ["**/*.test.ts"],
    // Node would load async-validator's CommonJS build under Element Plus's ES modules, where
    // its default export is no constructor: form rules would never fail.
    server: { deps: { inline: ["element-plus"] } },
  },
});
