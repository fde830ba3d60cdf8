// Calls into the native host. A rejection carries the host's JSON value (a string).

interface HostChannel {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { qel?: HostChannel } };
    __QEL_EVENT__?: (event: string, payload: unknown, windowLabel: string) => void;
  }
}

function parsed(text: unknown): unknown {
  if (typeof text !== "string") return text;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

function rejectionValue(error: unknown): unknown {
  return parsed(error instanceof Error ? error.message : String(error));
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const channel = window.webkit?.messageHandlers?.qel;
  if (!channel) throw "the native host is not available";
  // A plain copy: reactive proxies don't cross the channel, and undefined members drop out.
  const plain = JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
  let answer: unknown;
  try {
    answer = await channel.postMessage({ cmd, args: plain });
  } catch (error) {
    throw rejectionValue(error);
  }
  // The host answers with JSON text, which keeps the members' order.
  return parsed(answer) as T;
}
