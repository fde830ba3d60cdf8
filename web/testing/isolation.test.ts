// The second test of each pair sees what the first one left behind.
import { describe, expect, it, vi } from "vitest";
import { mount, type VueWrapper } from "@vue/test-utils";
import { defineComponent, h } from "vue";
import { waitFor } from "./isolation";

const Counter = defineComponent({ render: () => h("button", { class: "count" }, "0") });

describe("a test that ends leaves nothing that acts on the next", () => {
  let left: VueWrapper | undefined;
  let poll: Promise<unknown> | undefined;
  let polls = 0;

  it("mounts a view and starts a wait that never passes, then fakes the timers", () => {
    left = mount(Counter, { attachTo: document.body });
    poll = waitFor(() => {
      polls++;
      throw new Error("never");
    });
    poll.catch(() => undefined);
    vi.useFakeTimers();
  });

  it("finds the view unmounted and refusing calls, the wait given up and real timers", async () => {
    expect(document.querySelector(".count")).toBeNull();
    expect(() => left?.find(".count")).toThrow("this wrapper's test has ended");
    await expect(poll).rejects.toThrow("waitFor: its test has ended");
    const seen = polls;
    await new Promise((resolve) => setTimeout(resolve, 60));
    expect(polls).toBe(seen);
    expect(vi.isFakeTimers()).toBe(false);
  });
});
