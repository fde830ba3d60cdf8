// The simulated Wi-Fi module: holds the far end of a pseudo-terminal, writes bytes or whole
// frames to the app and records what the app sends, with time stamps.
//
//   const sim = await SimModule.start();
//   launchApp({ bind: `${sim.slave}:${device}` });   // the app opens `device`
//   await sim.writeFrame(0x01, [0x31, 0x32]);
//   const bytes = await sim.waitForBytes(6);
//   const { code } = await sim.handLineTo("sb", ["--ymodem", "fw.bin"]);  // a real sender
//
// socat holds the pty's master and relays it to our pipes. The module also keeps the slave
// open itself: otherwise the master reports a hang-up each time the app closes the port,
// and socat would end.
import { spawn } from "node:child_process";
import {
  mkdtempSync,
  openSync,
  closeSync,
  readlinkSync,
  existsSync,
  readdirSync,
  readFileSync,
  rmSync,
  constants,
  statSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

export const now = () => performance.timeOrigin + performance.now();

// CRC-8, polynomial 0x07, initial 0, not reflected, no final XOR.
const CRC_TABLE = (() => {
  const t = new Uint8Array(256);
  for (let i = 0; i < 256; i++) {
    let r = i;
    for (let b = 0; b < 8; b++) r = r & 0x80 ? ((r << 1) ^ 0x07) & 0xff : (r << 1) & 0xff;
    t[i] = r;
  }
  return t;
})();

export function crc8(bytes) {
  let r = 0;
  for (const b of bytes) r = CRC_TABLE[r ^ b];
  return r;
}

// 0xC0, the content with C0/DB/D0 escaped, 0xD0.
export function encodeFrame(content) {
  const out = [0xc0];
  for (const b of content) {
    if (b === 0xc0) out.push(0xdb, 0xdc);
    else if (b === 0xdb) out.push(0xdb, 0xdd);
    else if (b === 0xd0) out.push(0xdb, 0xde);
    else out.push(b);
  }
  out.push(0xd0);
  return out;
}

// The line bytes of a frame: type, payload and the payload's CRC-8.
export function frame(type, payload = []) {
  return encodeFrame([type, ...payload, crc8(payload)]);
}

// Splits received bytes into frames that pass their check: [{type, payload, raw}].
export function decodeFrames(bytes) {
  const frames = [];
  let state = 0;
  let raw = [];
  let content = [];
  for (const b of bytes) {
    if (b === 0xc0) {
      state = 1;
      raw = [b];
      content = [];
      continue;
    }
    if (state === 0) continue;
    raw.push(b);
    if (state === 2) {
      const un = { 0xdc: 0xc0, 0xdd: 0xdb, 0xde: 0xd0 }[b];
      if (un === undefined) {
        state = 0;
        continue;
      }
      content.push(un);
      state = 1;
    } else if (b === 0xdb) {
      state = 2;
    } else if (b === 0xd0) {
      state = 0;
      const n = content.length;
      if (n >= 1 && crc8(content.slice(1, Math.max(1, n - 1))) === content[n - 1])
        frames.push({ type: content[0], payload: content.slice(1, Math.max(1, n - 1)), raw });
    } else {
      content.push(b);
    }
  }
  return frames;
}

// A /dev path the app lists: a tty class entry backed by a device that is not a serial-core
// placeholder. Binding a pty over it makes the pty show up in the app's port list.
export function listedDevice() {
  const root = "/sys/class/tty";
  let names;
  try {
    names = readdirSync(root).sort();
  } catch {
    return null;
  }
  const ok = names.filter((n) => {
    if (!existsSync(join(root, n, "device"))) return false;
    try {
      if (Number(readFileSync(join(root, n, "type"), "utf8").trim()) === 0) return false;
    } catch {}
    const dev = `/dev/${n.replaceAll("!", "/")}`;
    try {
      return statSync(dev).isCharacterDevice();
    } catch {
      return false;
    }
  });
  const pick = ok.find((n) => n.startsWith("ttyS")) ?? ok[0];
  return pick ? `/dev/${pick.replaceAll("!", "/")}` : null;
}

// The device the end-to-end cases show the module's pty as, and why they skip without it.
export const lineDevice = listedDevice() ?? "/dev/ttyS0";
export const lineSkip = process.getuid?.() === 0 ? false : "binding a pty over a device needs root";

export const ascii = (text) => Array.from(text, (c) => c.charCodeAt(0));

export class SimModule {
  /** Starts a module on a new pty. `slave` is the path the app should open. */
  static async start() {
    const dir = mkdtempSync(join(tmpdir(), "qel-sim-"));
    const link = join(dir, "pty");
    const proc = spawn("socat", ["-b", "65536", `pty,rawer,link=${link}`, "STDIO"], {
      stdio: ["pipe", "pipe", "pipe"],
    });
    const sim = new SimModule(proc, dir, link);
    const end = Date.now() + 5000;
    while (!existsSync(link)) {
      if (sim.exited || Date.now() > end) {
        sim.stop();
        throw new Error(`socat did not make a pty: ${sim.stderr}`);
      }
      await sleep(10);
    }
    sim.slave = readlinkSync(link);
    sim.#hold = openSync(sim.slave, constants.O_RDWR | constants.O_NOCTTY | constants.O_NONBLOCK);
    return sim;
  }

  #hold = null;
  #child = null;

  constructor(proc, dir, link) {
    this.proc = proc;
    this.dir = dir;
    this.link = link;
    this.slave = null;
    this.exited = false;
    this.stderr = "";
    /** What the app sent: [{t, bytes}] in arrival order; t in ms since the epoch. */
    this.received = [];
    /** What the module wrote: [{t, offset, length}]; offset counts every byte written so far. */
    this.written = [];
    this.writtenBytes = 0;
    this.receivedBytes = 0;
    this.waiters = [];
    proc.stdout.on("data", (d) => {
      if (this.#child) this.#child.stdin.write(d);
      this.received.push({ t: now(), bytes: Uint8Array.from(d) });
      this.receivedBytes += d.length;
      for (const w of this.waiters.splice(0)) w();
    });
    proc.stderr.on("data", (d) => (this.stderr += d));
    proc.stdin.on("error", () => {});
    proc.on("exit", () => {
      this.exited = true;
      for (const w of this.waiters.splice(0)) w();
    });
  }

  /** Writes bytes to the app; resolves once the line has taken them. */
  write(bytes) {
    const buf = Buffer.from(bytes);
    const entry = { t: now(), offset: this.writtenBytes, length: buf.length };
    this.writtenBytes += buf.length;
    this.written.push(entry);
    return new Promise((resolve, reject) => {
      this.proc.stdin.write(buf, (err) => (err ? reject(err) : resolve(entry)));
    });
  }

  /**
   * Lends the module's end of the line to a child process until it ends: its standard input
   * gets what the app sends (still recorded in `received`), its standard output goes to the
   * app (recorded in `written`). Answers {code, signal, stderr}; a child still running after
   * `timeoutMs` is killed.
   */
  handLineTo(command, args = [], { cwd, timeoutMs = 180000 } = {}) {
    if (this.#child) throw new Error("the line is already lent out");
    const child = spawn(command, args, { cwd, stdio: ["pipe", "pipe", "pipe"] });
    this.#child = child;
    let stderr = "";
    child.stdin.on("error", () => {});
    child.stdout.on("data", (d) => void this.write(d).catch(() => {}));
    child.stderr.on("data", (d) => (stderr += d));
    child.on("error", (error) => (stderr += String(error)));
    const timer = setTimeout(() => child.kill("SIGTERM"), timeoutMs);
    return new Promise((resolve) => {
      child.on("close", (code, signal) => {
        clearTimeout(timer);
        if (this.#child === child) this.#child = null;
        resolve({ code, signal, stderr });
      });
    });
  }

  /** Writes one frame: type, payload and its CRC-8, escaped and framed. */
  writeFrame(type, payload = []) {
    return this.write(frame(type, payload));
  }

  /** Everything the app sent so far, as one array. */
  bytes() {
    const all = [];
    for (const r of this.received) for (const b of r.bytes) all.push(b);
    return all;
  }

  /** The frames the app sent, decoded. */
  frames() {
    return decodeFrames(this.bytes());
  }

  /** Waits until the app has sent at least `n` bytes in all; answers them. */
  async waitForBytes(n, ms = 5000) {
    const end = Date.now() + ms;
    while (this.receivedBytes < n && !this.exited) {
      const left = end - Date.now();
      if (left <= 0) break;
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => (clearTimeout(timer), resolve()));
      });
    }
    return this.bytes();
  }

  clear() {
    this.received = [];
    this.receivedBytes = 0;
  }

  /** The device goes away: the pty disappears under the app. */
  hangUp() {
    this.stop();
  }

  stop() {
    this.#child?.kill("SIGTERM");
    if (this.#hold !== null) {
      try {
        closeSync(this.#hold);
      } catch {}
      this.#hold = null;
    }
    if (!this.exited) this.proc.kill("SIGTERM");
    rmSync(this.dir, { recursive: true, force: true });
  }
}

// The page's side of the line, for tests driving the real window: records every
// "serialport-read" event the page gets (keeping any listener the page has of its own).
export async function recordSerialEvents(driver) {
  const result = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    if (!window.__QEL_SERIAL__) {
      const rec = (window.__QEL_SERIAL__ = { events: [], bytes: 0 });
      const previous = window.__QEL_EVENT__;
      window.__QEL_EVENT__ = (event, payload, label) => {
        if (event === "serialport-read") {
          rec.events.push({ t: performance.timeOrigin + performance.now(), payload });
          rec.bytes += payload.length;
        }
        if (previous) previous(event, payload, label);
      };
    }
    window.__QEL__.invoke("plugin:event|listen", { event: "serialport-read" }).then(() => done(true), (e) => done(String(e)));
  `);
  if (result !== true) throw new Error(`cannot listen for serialport-read: ${result}`);
}

/** The events recorded in the page so far: [{t, payload}]. */
export function serialEvents(driver) {
  return driver.executeScript("return window.__QEL_SERIAL__.events");
}

/** Waits until the page has received `n` bytes in all; answers the events. */
export async function waitForSerialBytes(driver, n, ms = 5000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if ((await driver.executeScript("return window.__QEL_SERIAL__.bytes")) >= n) break;
    await sleep(20);
  }
  return serialEvents(driver);
}
