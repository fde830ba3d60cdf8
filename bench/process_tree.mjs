// The process tables the benchmarks read from /proc.
import { readFileSync, readdirSync } from "node:fs";

// Every process now running: its pid, name and parent's pid.
export function processTable() {
  const rows = [];
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, "utf8");
      const rest = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      rows.push({ pid: Number(d), comm: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")), ppid: Number(rest[1]) });
    } catch {}
  }
  return rows;
}

// The process `root` (a row of `table`) and everything below it, each parent before its children.
export function processTree(root, table = processTable()) {
  const out = [];
  const walk = (row) => {
    out.push(row);
    for (const child of table.filter((r) => r.ppid === row.pid)) walk(child);
  };
  walk(root);
  return out;
}
