import { invoke } from "./invoke";

export interface HostEvent<T> {
  event: string;
  windowLabel: string;
  payload: T;
}

type Handler = (event: HostEvent<unknown>) => void;
const handlers = new Map<string, Set<Handler>>();

window.__QEL_EVENT__ = (event, payload, windowLabel) => {
  for (const handler of handlers.get(event) ?? []) {
    try {
      handler({ event, payload, windowLabel });
    } catch (error) {
      console.error(error);
    }
  }
};

// Resolves once the host knows the page listens, so no event sent after it is missed.
export async function listen<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<() => void> {
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  const h = handler as Handler;
  set.add(h);
  await invoke("plugin:event|listen", { event });
  return () => {
    set!.delete(h);
    if (set!.size === 0) {
      handlers.delete(event);
      void invoke("plugin:event|unlisten", { event });
    }
  };
}
