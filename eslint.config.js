import { defineConfig } from "eslint/config";
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import vue from "eslint-plugin-vue";
import prettier from "eslint-config-prettier";
import globals from "globals";

export default defineConfig(
  { ignores: ["dist/", "build*/", "node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  vue.configs["flat/recommended"],
  {
    files: ["web/**/*.{ts,vue}"],
    languageOptions: {
      globals: globals.browser,
      // Type-aware: the page's own tsconfig gives the types no-floating-promises needs.
      parserOptions: {
        parser: tseslint.parser,
        extraFileExtensions: [".vue"],
        projectService: true,
        tsconfigRootDir: import.meta.dirname,
      },
    },
    rules: {
      // A promise nobody awaits loses its rejection: await it, catch it, or mark it with void.
      "@typescript-eslint/no-floating-promises": "error",
    },
  },
  {
    files: ["web/**/*.test.ts"],
    rules: {
      "no-restricted-properties": [
        "error",
        {
          object: "vi",
          property: "waitFor",
          message: "Use waitFor from web/testing/isolation: it stops when its test ends and leaves other tests' fake timers alone.",
        },
      ],
    },
  },
  {
    files: ["tests/e2e/**/*.mjs", "tests/scripts/**/*.mjs", "bench/**/*.mjs"],
    languageOptions: { globals: globals.node },
  },
  {
    files: ["*.{js,cjs,ts}", ".*.cjs", "scripts/**/*.{js,cjs,mjs}"],
    languageOptions: { globals: globals.node },
  },
  {
    // CommonJS on purpose: the set-up's Node check must run on any Node, whatever the package's type.
    files: ["**/*.cjs"],
    rules: { "@typescript-eslint/no-require-imports": "off" },
  },
  {
    files: ["bench/empty-page/**/*.js"],
    languageOptions: { globals: globals.browser },
  },
  {
    rules: {
      // A failed best-effort read (a /proc entry gone, a port already closed) is skipped on purpose.
      "no-empty": ["error", { allowEmptyCatch: true }],
      // The page parses serial bytes and file names, where control characters are matched on purpose.
      "no-control-regex": "off",
      eqeqeq: "error",
      // Views are named after their route or cloud ("Home", "Index", "index"), not Vue's style guide.
      "vue/multi-word-component-names": "off",
      "vue/component-definition-name-casing": "off",
    },
  },
  {
    // A credential editor writes into the project record it is handed; the store owns and saves it.
    files: ["web/cloud/KeyEditor.vue"],
    rules: { "vue/no-mutating-props": "off" },
  },
  prettier,
);
