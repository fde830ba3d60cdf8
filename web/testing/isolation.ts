// Every test starts from a clean page. What a test mounted is unmounted when it ends and its fake
// timers are undone. A test that timed out goes on running beside the next one: its wrappers then
// refuse every call and its waitFor gives up, so it stops instead of acting on the next test's page.
import { afterEach, beforeEach, vi } from "vitest";
import { config, enableAutoUnmount } from "@vue/test-utils";

interface RunningTest {
  ended: boolean;
}

// The test that is running now; undefined between tests (file set-up, beforeAll).
let running: RunningTest | undefined;
const owners = new WeakMap<object, RunningTest>();

// The wrapper methods that read or act on the page.
const guardedMethods = [
  "find",
  "findAll",
  "get",
  "findComponent",
  "findAllComponents",
  "getComponent",
  "trigger",
  "setValue",
  "setProps",
  "setData",
  "html",
  "text",
  "classes",
  "attributes",
  "exists",
  "isVisible",
  "emitted",
] as const;

// Taken before any test fakes the timers.
const realSetTimeout = globalThis.setTimeout;
const realNow = Date.now;

// Throws when the wrapper belongs to a test that has already ended.
export function ensureRunning(wrapper: object): void {
  if (owners.get(wrapper)?.ended) throw new Error("this wrapper's test has ended: a timed-out test does not go on");
}

function guard(wrapper: object): Record<string, unknown> {
  const owner = running;
  if (!owner) return {};
  owners.set(wrapper, owner);
  const methods: Record<string, unknown> = {};
  for (const name of guardedMethods) {
    const method = (wrapper as Record<string, unknown>)[name];
    if (typeof method !== "function") continue;
    methods[name] = function (this: object, ...args: unknown[]) {
      ensureRunning(wrapper);
      return method.apply(this, args);
    };
  }
  return methods;
}

config.plugins.VueWrapper.install(guard);
config.plugins.DOMWrapper.install(guard);

beforeEach(() => {
  running = { ended: false };
});

// Hooks after a test run last-registered first: the ending flag is set after the unmounting.
afterEach(() => {
  if (running) running.ended = true;
  running = undefined;
  vi.useRealTimers();
});
enableAutoUnmount(afterEach);

// Retries a check until it passes, like vi.waitFor, with two differences: it gives up as soon as
// the test that started it has ended (vi.waitFor would go on and, under the next test's fake
// timers, advance them), and its time limit leaves room for a machine with every core busy.
export async function waitFor<T>(check: () => T | Promise<T>, timeoutMs = 10_000): Promise<T> {
  const owner = running;
  const deadline = realNow() + timeoutMs;
  for (;;) {
    if (owner?.ended) throw new Error("waitFor: its test has ended");
    try {
      return await check();
    } catch (error) {
      if (realNow() >= deadline) throw error;
    }
    await new Promise((resolve) => realSetTimeout(resolve, 20));
  }
}
