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

function rejectionValue(error: unknown): unknown {
  const text = error instanceof Error ? error.message : String(error);
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const channel = window.webkit?.messageHandlers?.qel;
  if (!channel) throw "the native host is not available";
  try {
    return (await channel.postMessage({ cmd, args })) as T;
  } catch (error) {
    throw rejectionValue(error);
  }
}
