// Tells whether a Node version meets every engines.node that package-lock.json records, so the
// setup scripts can keep the machine's Node or fetch the pinned one. It runs on whichever Node
// it is checking, old ones too, and node_modules may not exist yet: no dependencies here.
//
//   node scripts/node-fits.cjs package-lock.json [version]
// exits 0 when the version (default: this Node's) fits; otherwise lists the ranges it misses.
"use strict";

const fs = require("fs");

function parse(text) {
  const m = /^v?(\d+|[xX*])(?:\.(\d+|[xX*]))?(?:\.(\d+|[xX*]))?(?:[-+].*)?$/.exec(text);
  if (!m) throw new Error("unreadable version: " + text);
  const parts = [];
  for (const p of m.slice(1)) {
    if (p === undefined || /[xX*]/.test(p)) break;
    parts.push(Number(p));
  }
  return parts; // only the parts given, so "20" and "20.x" both mean any 20
}

function cmp(a, b) {
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

function full(parts) {
  return [parts[0] || 0, parts[1] || 0, parts[2] || 0];
}

// The version just past a partial one: "1.2" -> 1.3.0, "1" -> 2.0.0.
function next(parts) {
  const v = full(parts);
  const i = parts.length - 1;
  v[i] += 1;
  for (let j = i + 1; j < 3; j++) v[j] = 0;
  return v;
}

// One comparator as [lowest allowed, first excluded]; null on either side means unbounded.
function bounds(op, parts) {
  if (parts.length === 0)
    return op === "<" || op === ">"
      ? [
          [0, 0, 0],
          [0, 0, 0],
        ]
      : [null, null];
  switch (op) {
    case ">=":
      return [full(parts), null];
    case ">":
      return [next(parts), null];
    case "<":
      return [null, full(parts)];
    case "<=":
      return [null, next(parts)];
    case "~":
      return [full(parts), next(parts.length === 1 ? parts : parts.slice(0, 2))];
    case "^": {
      let i = 0;
      while (i < parts.length - 1 && parts[i] === 0) i++;
      return [full(parts), next(parts.slice(0, i + 1))];
    }
    default: // "=" or bare: a partial version is a range of its own
      return [full(parts), next(parts)];
  }
}

function inside(v, [low, high]) {
  return (low === null || cmp(v, low) >= 0) && (high === null || cmp(v, high) < 0);
}

// A range is alternatives split by "||", each a space-separated set of comparators that all hold.
function satisfies(version, range) {
  const v = full(parse(version));
  return range.split("||").some((alt) => {
    const set = alt.trim();
    const hyphen = /^(\S+)\s+-\s+(\S+)$/.exec(set);
    if (hyphen) {
      const high = parse(hyphen[2]);
      return inside(v, [full(parse(hyphen[1])), high.length ? next(high) : null]);
    }
    const comparators = set
      .replace(/(<=|>=|[<>=^~])\s+/g, "$1")
      .split(/\s+/)
      .filter(Boolean);
    return comparators.every((c) => {
      const m = /^(<=|>=|[<>=^~]?)(.*)$/.exec(c);
      return inside(v, bounds(m[1], parse(m[2] === "" ? "*" : m[2])));
    });
  });
}

// Distinct engines.node ranges of the locked packages, the project itself included.
function lockedRanges(lock) {
  const ranges = new Set();
  for (const pkg of Object.values(lock.packages || {})) {
    const node = pkg.engines && !Array.isArray(pkg.engines) && pkg.engines.node;
    if (typeof node === "string") ranges.add(node.trim());
  }
  return [...ranges];
}

function missed(version, lock) {
  return lockedRanges(lock).filter((r) => !satisfies(version, r));
}

module.exports = { satisfies, lockedRanges, missed };

if (require.main === module) {
  const lock = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
  const version = process.argv[3] || process.versions.node;
  const misses = missed(version, lock);
  for (const r of misses) process.stderr.write("  " + r + "\n");
  process.exit(misses.length ? 1 : 0);
}
