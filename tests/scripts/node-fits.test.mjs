// The setup scripts decide with node-fits.cjs whether the machine's Node will do; npm decides
// with semver whether to warn. The two must agree, and the pinned Node must meet the lock.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";

const require = createRequire(import.meta.url);
const { satisfies, lockedRanges, missed } = require("../../scripts/node-fits.cjs");
const semver = require("semver");
const lock = JSON.parse(readFileSync(new URL("../../package-lock.json", import.meta.url), "utf8"));

const versions = [
  "0.8.0",
  "0.10.48",
  "1.2.3",
  "1.3.0",
  "2.0.0",
  "12.22.0",
  "14.16.9",
  "14.17.0",
  "16.0.0",
  "18.17.1",
  "18.18.0",
  "18.20.4",
  "20.0.0",
  "20.9.0",
  "20.18.9",
  "20.19.0",
  "20.20.2",
  "21.1.0",
  "22.0.0",
  "22.12.0",
  "22.13.0",
  "22.22.1",
  "22.22.2",
  "23.5.0",
  "24.0.0",
  "24.14.9",
  "24.15.0",
  "24.24.0",
  "25.0.0",
  "26.0.0",
  "26.15.0",
];

// The lock's own ranges, and the forms they do not happen to use yet.
const forms = [
  "*",
  "",
  "1.2.x",
  "1.x",
  "~1.2.3",
  "~1.2",
  "~1",
  "^1.2",
  "^0.10",
  "^0.0",
  "^0",
  ">1.2",
  ">1.2.3",
  ">20",
  "<=1.2",
  "<1.3",
  "<=20.19.0",
  "=1.2.3",
  "1.2 - 20",
  "1.2.3 - 20.19.0",
  ">=1.2.3 <20 || 24.x",
  ">= 14.17 <= 22",
];

test("agrees with semver on every locked engines.node range and the other forms", () => {
  for (const range of [...lockedRanges(lock), ...forms]) {
    for (const v of versions) {
      assert.equal(satisfies(v, range), semver.satisfies(v, range), `${v} in "${range}"`);
    }
  }
});

test("the pinned Node meets every engines.node of the lock", () => {
  const env = readFileSync(new URL("../../scripts/node-env.sh", import.meta.url), "utf8");
  const pinned = /^qel_node_version=(\S+)$/m.exec(env)[1];
  assert.deepEqual(missed(pinned, lock), []);
  assert.ok(missed("20.20.2", lock).length > 0, "a Node the lock rejects is told apart");
});
