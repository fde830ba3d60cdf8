import { beforeEach, describe, expect, it } from "vitest";
import { andlinkKey, joylinkKey, linkkitKey, zubKey } from "../state/projectState";
import { keyQueryFill } from "../state/pageFlags";
import { handleImc } from "./dispatcher";
import { ascii, openProject, resetPageState } from "../testing/pageState";

const keyGet = (cloud: number, text: string) => handleImc(0x05, [cloud, ...ascii(text)]);
const records = () => ({
  linkkit: { ...linkkitKey.value },
  zub: { ...zubKey.value },
  joylink: { ...joylinkKey.value },
  andlink: { ...andlinkKey.value },
});

beforeEach(() => {
  resetPageState();
});

describe("key_get answers", () => {
  it.each([
    [0x00, '{"pk":"a"}', 'aws key get: {"pk":"a"}'],
    [0x01, "\u0000", "linkkit key get: \u0000"],
    [0x10, '{"pk":"a"}', 'zub key get: {"pk":"a"}'],
    [0x02, "not json", "joylink uuid get: not json"],
    [0x0a, "{}", "andlink uuid get: {}"],
    [0x07, "{}", ""],
  ])("cloud byte %i with %j gives %j and fills nothing while the flag is off", (cloud, text, detail) => {
    const before = records();
    expect(keyGet(cloud, text)).toBe(detail);
    expect(records()).toEqual(before);
  });

  it("an empty payload gives an empty detail", () => {
    keyQueryFill.value = true;
    expect(handleImc(0x05, [])).toBe("");
  });

  it("zub's failure byte fills nothing, even while filling", () => {
    keyQueryFill.value = true;
    const before = records();
    expect(handleImc(0x05, [0x10, 0x00])).toBe("查询三元组失败");
    expect(records()).toEqual(before);
  });
});

describe("key_get fills the record of the answer's cloud kind", () => {
  beforeEach(() => {
    keyQueryFill.value = true;
  });

  it("fills only the members present, taking JSON values as they are", () => {
    const text = '{"dbrand":"Acme","pid":7,"other":"x"}';
    expect(keyGet(0x0a, text)).toBe("andlink uuid get: " + text);
    expect(andlinkKey.value).toMatchObject({ dbrand: "Acme", pid: 7, ptoken: "", sn: "" });
    expect(andlinkKey.value).not.toHaveProperty("other");
  });

  it.each([
    ["zub", 0x10, zubKey, '{"pk":"P","ps":"S","dn":"D","ds":"X","id":"no"}', { pk: "P", ps: "S", dn: "D", ds: "X" }],
    ["joylink", 0x02, joylinkKey, '{"uuid":"U","cid":"C","pub_key":null}', { uuid: "U", cid: "C", pub_key: null, brand: "" }],
    ["linkkit", 0x01, linkkitKey, '{"pk":"P","time_zone":"+8","id":"I"}', { pk: "P", time_zone: "+8", id: "I", ds: "" }],
  ])("%s", (_, cloud, record, text, expected) => {
    const fields = Object.keys(record.value);
    keyGet(cloud, text);
    expect(record.value).toMatchObject(expected);
    expect(Object.keys(record.value)).toEqual(fields);
  });

  it("follows the answer's cloud kind, not the open project's", () => {
    openProject("joylink", "raw");
    keyGet(0x10, '{"pk":"Z"}');
    expect(zubKey.value.pk).toBe("Z");
    expect(joylinkKey.value.uuid).toBe("");
  });

  it("fills the record that is loaded now, not the one held when the page started", () => {
    zubKey.value = { pk: "old" };
    keyGet(0x10, '{"dn":"D"}');
    expect(zubKey.value).toEqual({ pk: "old", dn: "D" });
  });

  it.each(["5", '"text"', "[1,2]"])("a JSON %s that is no object fills nothing", (text) => {
    const before = records();
    expect(keyGet(0x02, text)).toBe("joylink uuid get: " + text);
    expect(records()).toEqual(before);
  });

  it.each([
    [0x02, "not json"],
    [0x10, '{"pk":"a"'],
    [0x0a, "null"],
    [0x01, ""],
    [0x10, ""],
  ])("cloud byte %i with %j fails and changes no field", (cloud, text) => {
    const before = records();
    expect(() => keyGet(cloud, text)).toThrow();
    expect(records()).toEqual(before);
  });
});
