// The serial bridge through the real window: a pty shown as a listed serial device, the
// simulated module on its far end, the page calling the host's serial commands.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchApp, waitForPage, invokeFromPage, settles } from "./harness.mjs";
import { SimModule, frame, listedDevice, recordSerialEvents, serialEvents, waitForSerialBytes } from "./sim_module.mjs";
import { setTimeout as sleep } from "node:timers/promises";

const isRoot = process.getuid?.() === 0;
// A device the app lists, so the pty bound over it appears in the port list.
const listed = listedDevice();
const device = listed ?? "/dev/ttyS0";
const skip = !isRoot ? "binding a pty over a device needs root" : false;

let sim;
let app;
const call = async (cmd, args) => {
  const r = await invokeFromPage(app.driver, cmd, args);
  assert.equal(r.ok, true, `${cmd} was rejected: ${JSON.stringify(r.value)}`);
  return r.value;
};
const answer = async (cmd, args, code, message) => {
  const value = await call(cmd, args);
  assert.deepEqual(Object.keys(value), ["code", "message"]);
  assert.deepEqual(value, { code, message });
};

before(async () => {
  if (skip) return;
  sim = await SimModule.start();
  app = await launchApp({ bind: `${sim.slave}:${device}` });
  await waitForPage(app.driver);
  await recordSerialEvents(app.driver);
});
after(async () => {
  await app?.quit();
  sim?.stop();
});

test(
  "the pty shows up in the port list under the device's name",
  { skip: skip || (!listed && "no listed serial device here") },
  async () => {
    const ports = await call("uart_update");
    assert.ok(ports.includes(device), JSON.stringify(ports));
    assert.deepEqual(
      ports,
      [...ports].sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b))),
    );
  },
);

test("bytes from the module reach the page as serialport-read", { skip }, async () => {
  await answer("uart_open", { path: device, baudRate: "115200" }, 0, "创建串口成功!");
  await answer("uart_read", { path: device }, 0, "串口开始读取中");
  await answer("uart_read", { path: device }, 0, "串口读取中");

  await sim.write([0xc0, 0x01, 0xd0]);
  let events = await waitForSerialBytes(app.driver, 3);
  assert.deepEqual(
    events.map((e) => e.payload),
    [[192, 1, 208]],
  );

  await sim.writeFrame(0x01, [0x31, 0x32]);
  events = await waitForSerialBytes(app.driver, 9);
  assert.deepEqual(
    events.map((e) => e.payload),
    [
      [192, 1, 208],
      [0xc0, 0x01, 0x31, 0x32, 0x72, 0xd0],
    ],
  );
});

test("bytes the page writes reach the module", { skip }, async () => {
  const bytes = frame(0x02, [0xc0, 0xdb, 0xd0]);
  await answer("uart_send", { path: device, value: bytes }, 0, `写入串口 ${device} 数据: [${bytes.join(", ")}] 成功!`);
  assert.deepEqual(await sim.waitForBytes(bytes.length), bytes);
  assert.deepEqual(
    sim.frames().map((f) => [f.type, f.payload]),
    [[0x02, [0xc0, 0xdb, 0xd0]]],
  );
  await answer("uart_send", { path: device, value: [] }, 0, `写入串口 ${device} 数据: [] 成功!`);
  await answer("uart_send", { path: "/dev/ttyS0 ", value: [1] }, -1, "没有打开串口");
});

test("after closing, at most the pass in progress still delivers, and the port opens again", { skip }, async () => {
  await answer("uart_close", { path: device }, 0, `串口 ${device} 关闭成功!`);
  const before = (await serialEvents(app.driver)).length;
  await sim.write([0x11]);
  await sleep(200);
  await sim.write([0x22]);
  await sleep(200);
  const late = (await serialEvents(app.driver)).slice(before);
  assert.ok(late.length <= 1, JSON.stringify(late));
  if (late.length) assert.deepEqual(late[0].payload, [0x11]);
  await answer("uart_close", { path: device }, -1, `串口 ${device} 未打开!`);

  // The old reader has let go by now; what waited in the line arrives on the new reader.
  await answer("uart_open", { path: device, baudRate: "9600" }, 0, "创建串口成功!");
  await answer("uart_read", { path: device }, 0, "串口开始读取中");
  await sim.write([0x33]);
  const received = async () => (await serialEvents(app.driver)).slice(before).flatMap((e) => e.payload);
  await settles(async () => (await received()).at(-1), 0x33, "0x33 on the new reader");
  const after = await received();
  assert.equal(new Set(after).size, after.length, "a byte arrived twice");
  await answer("uart_close", { path: device }, 0, `串口 ${device} 关闭成功!`);
});
