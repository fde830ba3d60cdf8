import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { parseOrderedJson, writeCompactJson } from "./orderedJson";

const compact = (text: string) => writeCompactJson(parseOrderedJson(text));

describe("ordered JSON", () => {
  it.each([
    ['{"b":1, "2":2, "a":{"10":0,"1":1}}', '{"b":1,"2":2,"a":{"10":0,"1":1}}'],
    ['{ "temp" : 1.0 , "x":[1e2, -0.50, "\\u0041\\/"] }', '{"temp":1,"x":[100,-0.5,"A/"]}'],
    ['{"a":1,"b":2,"a":3}', '{"a":3,"b":2}'],
    ['"\\u4e2d\\n"', '"中\\n"'],
    [" null ", "null"],
  ])("%s is written again as %s", (text, expected) => {
    expect(compact(text)).toBe(expected);
  });

  it("reads the same values as JSON.parse", () => {
    fc.assert(
      fc.property(fc.json(), (text) => {
        expect(JSON.parse(compact(text))).toEqual(JSON.parse(text));
      }),
    );
  });

  it("refuses exactly what JSON.parse refuses", () => {
    const accepts = (read: (t: string) => unknown, text: string) => {
      try {
        read(text);
        return true;
      } catch {
        return false;
      }
    };
    const damaged = fc
      .tuple(fc.json(), fc.nat(), fc.nat({ max: 3 }), fc.constantFrom("", ",", "}", "]", '"', "\\", "-", "0", " ", "\u0001", "e", "."))
      .map(([text, at, cut, insert]) => {
        const i = at % (text.length + 1);
        return text.slice(0, i) + insert + text.slice(i + cut);
      });
    const samples = fc.oneof(
      damaged,
      fc.string({ maxLength: 8 }),
      fc.constantFrom("01", "1.", ".1", "-", "+1", "[1,]", "{,}", '"\\x"', "tru", "nul", "\t1\r\n"),
    );
    fc.assert(
      fc.property(samples, (text) => {
        expect(accepts(parseOrderedJson, text)).toBe(accepts(JSON.parse, text));
      }),
      { numRuns: 2000 },
    );
  });
});
