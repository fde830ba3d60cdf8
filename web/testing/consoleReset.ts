// The console as a test starts it: a host that has seen nothing, an empty log, the framed
// mode, and /dev/ttyS0 chosen and open.
import { portOpen, selectedPort } from "../console/console";
import { logRows } from "../console/log";
import { receiveMode } from "../state/pageFlags";
import { host } from "./fakeHost";

export function resetConsole(): void {
  host.current.reset();
  logRows.value = [];
  selectedPort.value = "/dev/ttyS0";
  portOpen.value = true;
  receiveMode.value = "qel";
}
