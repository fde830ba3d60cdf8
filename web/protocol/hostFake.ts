// Stands in for the host in tests that run the real console: every send is recorded.
export const uartSends: number[][] = [];

export async function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  if (cmd === "uart_send") uartSends.push([...(args.value as number[])]);
  return { code: 0, message: "" };
}

export async function listen(): Promise<() => void> {
  return () => {};
}
