import { receiveMode } from "../state/pageFlags";
import { currentProject, mcu_ota_auto, mcu_version } from "../state/projectState";
import { bytesToHex, bytesToText } from "./bytes";
import { reboot } from "./commands";
import { forwardCommand, forwardLogRow, forwardRaw, sendLater } from "./sendHook";

// Receiving side of the Ymodem firmware delivery. Blocks are recognised by their first byte
// and their length, logged and answered; no data is kept, no CRC or block number checked.

export const SOH = 0x01;
export const STX = 0x02;
export const EOT = 0x04;
export const ACK = 0x06;
export const NAK = 0x15;
export const C = 0x43;

export const ANSWER_DELAY_MS = 300;
export const REBOOT_DELAY_MS = 2000;
export const YMODEM_LOG_IO = "收";

const answer = (byte: number, detail: string) => forwardRaw([byte], detail);
const answerLater = (byte: number, detail: string) => sendLater(ANSWER_DELAY_MS, () => answer(byte, detail));

export function sendYmodemStart(): void {
  forwardRaw([C], "C");
}

export interface YmodemReceiver {
  receiveByte(byte: number): void;
  // Called on entering Ymodem mode, so a transfer left midway does not spoil the next one.
  reset(): void;
  state(): { y_state: number; ymodemCount: number; ymodemBlockLength: number; ymodemFileName: string };
}

export function createYmodemReceiver(): YmodemReceiver {
  // 0 between blocks, 1 collecting a block, 2 after the first EOT, 3 collecting the end block.
  let y_state = 0;
  let ymodemBlock: number[] = [];
  let ymodemCount = 0;
  let ymodemBlockLength = 1029;
  let ymodemFileName: number[] = [];

  const logBlock = (detail: string) => forwardLogRow(YMODEM_LOG_IO, bytesToHex(ymodemBlock), detail);

  // Data from byte 3: name, 00, length as decimal text, 00. Either field may run into its limit.
  function takeStartBlock(): void {
    let nameEnd = 3;
    while (nameEnd <= 63 && ymodemBlock[nameEnd] !== 0x00) nameEnd++;
    ymodemFileName = ymodemBlock.slice(3, nameEnd);
    const lengthStart = nameEnd + 1;
    let lengthEnd = lengthStart;
    while (lengthEnd <= 99 && ymodemBlock[lengthEnd] !== 0x00) lengthEnd++;
    const lengthText = bytesToText(ymodemBlock.slice(lengthStart, lengthEnd));
    logBlock("Ymodem (SOH) 起始包. 文件名: " + bytesToText(ymodemFileName) + " 文件长度: " + lengthText);
    answer(ACK, "ACK");
    answerLater(C, "C");
  }

  function takeBlock(): void {
    if (ymodemCount !== ymodemBlockLength) return;
    y_state = 0;
    if (ymodemFileName.length === 0 && ymodemBlock[0] === SOH && ymodemBlock[1] === 0x00) {
      takeStartBlock();
      return;
    }
    const kind = ymodemBlockLength === 133 ? "SOH" : "STX";
    logBlock(`Ymodem (${kind}) 第 ` + bytesToHex([ymodemBlock[1]]) + " 包");
    answerLater(ACK, "ACK");
  }

  function takeEndBlock(): void {
    y_state = 0;
    logBlock("Ymodem (SOH) 结束包");
    answerLater(ACK, "ACK");
    receiveMode.value = "qel";
    if (mcu_ota_auto.value === "Y") {
      const cloud = currentProject.value.cloud;
      if (cloud === "linkkit" || cloud === "zub") mcu_version.value = bytesToText(ymodemFileName);
      sendLater(REBOOT_DELAY_MS, () => forwardCommand([reboot], [0x00], "mcu 升级成功， 重启 wifi 模组"));
    }
    ymodemFileName = [];
  }

  function startBlockOf(byte: number, length: number): void {
    ymodemBlockLength = length;
    ymodemBlock = [byte];
    ymodemCount = 1;
    y_state = 1;
  }

  function receiveByte(byte: number): void {
    switch (y_state) {
      case 0:
        if (byte === SOH) startBlockOf(byte, 133);
        else if (byte === STX) startBlockOf(byte, 1029);
        else if (byte === EOT) {
          ymodemBlock = [];
          ymodemCount = 0;
          y_state = 2;
          forwardLogRow(YMODEM_LOG_IO, "04", "EOT");
          answer(NAK, "NAK");
        }
        return;
      case 1:
        ymodemBlock.push(byte);
        ymodemCount++;
        takeBlock();
        return;
      case 2:
        console.log("y_state = 2, " + byte);
        if (byte === EOT) {
          y_state = 3;
          forwardLogRow(YMODEM_LOG_IO, "04", "EOT");
          answer(ACK, "ACK");
          answerLater(C, "C");
        }
        return;
      case 3:
        ymodemBlock.push(byte);
        ymodemCount++;
        if (ymodemCount === 133) takeEndBlock();
        return;
    }
  }

  return {
    receiveByte,
    reset() {
      y_state = 0;
      ymodemBlock = [];
      ymodemCount = 0;
      ymodemBlockLength = 1029;
      ymodemFileName = [];
    },
    state: () => ({ y_state, ymodemCount, ymodemBlockLength, ymodemFileName: bytesToText(ymodemFileName) }),
  };
}

// The page's one receiver, like the frame decoder.
export const ymodemReceiver = createYmodemReceiver();
export const ymodemReceiveByte = ymodemReceiver.receiveByte;
export const resetYmodemReceiver = ymodemReceiver.reset;
export const ymodemReceiverState = ymodemReceiver.state;
