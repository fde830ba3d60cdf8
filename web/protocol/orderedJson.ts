// A JSON reader that keeps the members of every object in the order received; JSON.parse
// moves integer-like names to the front. Accepts exactly what JSON.parse accepts; a
// repeated name keeps its first place and takes its last value, as JSON.parse does.

export type JsonNode = null | boolean | number | string | JsonNode[] | Map<string, JsonNode>;

const blank = (c: string) => c === " " || c === "\t" || c === "\n" || c === "\r";
const numberPattern = /-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?/y;
const literals: [string, JsonNode][] = [
  ["true", true],
  ["false", false],
  ["null", null],
];
const escapes: Record<string, string> = {
  '"': '"',
  "\\": "\\",
  "/": "/",
  b: "\b",
  f: "\f",
  n: "\n",
  r: "\r",
  t: "\t",
};

export function parseOrderedJson(text: string): JsonNode {
  let pos = 0;

  const fail = (): never => {
    throw new SyntaxError(`Invalid JSON at position ${pos}`);
  };
  const skipBlanks = () => {
    while (pos < text.length && blank(text[pos])) pos++;
  };
  const expect = (c: string) => {
    if (text[pos] !== c) fail();
    pos++;
  };

  const readString = (): string => {
    pos++; // opening quote
    let out = "";
    for (;;) {
      if (pos >= text.length) fail();
      const c = text[pos++];
      if (c === '"') return out;
      if (c.charCodeAt(0) < 0x20) fail();
      if (c !== "\\") {
        out += c;
        continue;
      }
      const e = text[pos++];
      if (e === "u") {
        const hex = text.slice(pos, pos + 4);
        if (!/^[0-9a-fA-F]{4}$/.test(hex)) fail();
        out += String.fromCharCode(parseInt(hex, 16));
        pos += 4;
      } else if (e !== undefined && Object.hasOwn(escapes, e)) {
        out += escapes[e];
      } else {
        fail();
      }
    }
  };

  const readValue = (): JsonNode => {
    skipBlanks();
    const c = text[pos];
    if (c === "{") {
      pos++;
      const members = new Map<string, JsonNode>();
      skipBlanks();
      if (text[pos] === "}") {
        pos++;
        return members;
      }
      for (;;) {
        skipBlanks();
        if (text[pos] !== '"') fail();
        const name = readString();
        skipBlanks();
        expect(":");
        members.set(name, readValue());
        skipBlanks();
        if (text[pos] === ",") pos++;
        else if (text[pos] === "}") {
          pos++;
          return members;
        } else fail();
      }
    }
    if (c === "[") {
      pos++;
      const items: JsonNode[] = [];
      skipBlanks();
      if (text[pos] === "]") {
        pos++;
        return items;
      }
      for (;;) {
        items.push(readValue());
        skipBlanks();
        if (text[pos] === ",") pos++;
        else if (text[pos] === "]") {
          pos++;
          return items;
        } else fail();
      }
    }
    if (c === '"') return readString();
    for (const [word, literal] of literals) {
      if (text.startsWith(word, pos)) {
        pos += word.length;
        return literal;
      }
    }
    numberPattern.lastIndex = pos;
    const m = numberPattern.exec(text);
    if (!m) return fail();
    pos += m[0].length;
    return Number(m[0]);
  };

  const value = readValue();
  skipBlanks();
  if (pos !== text.length) fail();
  return value;
}

// Compact: no blanks, members in their order, numbers in shortest form, minimal escapes.
export function writeCompactJson(node: JsonNode): string {
  if (node instanceof Map) {
    const parts: string[] = [];
    for (const [name, value] of node) parts.push(`${JSON.stringify(name)}:${writeCompactJson(value)}`);
    return `{${parts.join(",")}}`;
  }
  if (Array.isArray(node)) return `[${node.map(writeCompactJson).join(",")}]`;
  return JSON.stringify(node);
}
