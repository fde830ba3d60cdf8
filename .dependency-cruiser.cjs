// The page's import rule: each folder of web/ imports only the folders beneath it, and only tests
// import web/testing/. Tests may reach across folders (they wire a sender to the log it fills).
const below = {
  host: [],
  state: ["host"],
  protocol: ["state", "host"],
  console: ["protocol", "state", "host"],
  cloud: ["protocol", "state", "host"],
  shell: ["console", "cloud", "protocol", "state", "host"],
};
const tests = "\\.test\\.ts$";

const folderRules = Object.entries(below).map(([folder, allowed]) => ({
  name: `${folder}-imports-only-below`,
  comment: `web/${folder}/ may import only ${allowed.length ? allowed.map((f) => `web/${f}/`).join(", ") : "nothing else of the page"}`,
  severity: "error",
  from: { path: `^web/${folder}/`, pathNot: tests },
  to: { path: "^web/", pathNot: [`^web/(${[folder, ...allowed, "testing"].join("|")})/`] },
}));

/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    ...folderRules,
    {
      name: "main-imports-only-shell",
      comment: "web/main.ts mounts the shell and loads the page's style sheet",
      severity: "error",
      from: { path: "^web/main\\.ts$" },
      to: { path: "^web/", pathNot: ["^web/shell/", "^web/styles\\.css$"] },
    },
    {
      name: "only-tests-import-testing",
      comment: "web/testing/ holds test helpers and the host double: the page must not ship them",
      severity: "error",
      from: { pathNot: [tests, "^web/testing/"] },
      to: { path: "^web/testing/" },
    },
    {
      name: "no-circular",
      comment: "modules of the page form no cycle",
      severity: "error",
      from: {},
      to: { circular: true },
    },
    {
      name: "page-not-to-dev-dep",
      comment: "the page ships only runtime dependencies; test libraries stay in tests and web/testing/",
      severity: "error",
      from: { path: "^web/", pathNot: [tests, "^web/testing/"] },
      to: { dependencyTypes: ["npm-dev"], dependencyTypesNot: ["type-only"] },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    tsConfig: { fileName: "tsconfig.json" },
    // Type-only imports count: a folder naming another's types still depends on it.
    tsPreCompilationDeps: true,
    enhancedResolveOptions: {
      extensions: [".ts", ".vue", ".js", ".mjs", ".json"],
      conditionNames: ["import", "require", "node", "default", "types"],
      exportsFields: ["exports"],
      mainFields: ["module", "main", "types", "typings"],
    },
    reporterOptions: { text: { highlightFocused: true } },
  },
};
