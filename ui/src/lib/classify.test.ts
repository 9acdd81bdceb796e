import { describe, expect, test } from "vitest";
import { classify_clip } from "./classify";
import { makeClip } from "./testClips";
import type { Clip, ClipClass } from "./types";

// Stands in for the style engine: accepts what a browser accepts for these cases.
const engine = (value: string) => !/^rgb\(\s*\d+\s*,\s*\d+\s*\)$/i.test(value) && !/oops/.test(value);

const cases: [string, Partial<Clip>, ClipClass][] = [
  ["link", { text: "https://example.com/a/b?c=1" }, "link"],
  ["link with blanks and breaks around it", { text: "  \n https://example.com/x \r\n\t" }, "link"],
  ["link in upper case", { text: "HTTP://EXAMPLE.COM" }, "link"],
  ["link with a blank inside", { text: "https://example.com/a b" }, "text"],
  ["bare scheme is no link", { text: "https://" }, "text"],
  ["ftp is no link", { text: "ftp://example.com" }, "text"],
  ["email", { text: "ada@example.org" }, "email"],
  ["email with blanks around it", { text: " ada@example.org\n" }, "email"],
  ["email with one-letter ending", { text: "ada@example.o" }, "text"],
  ["email with a second @", { text: "ada@ex@ample.org" }, "text"],
  ["email with a blank inside", { text: "ada lovelace@example.org" }, "text"],
  ["colour of 3 digits", { text: "#f0a" }, "color"],
  ["colour of 4 digits", { text: "#F0A8" }, "color"],
  ["colour of 6 digits", { text: "#ff6b2c" }, "color"],
  ["colour of 8 digits", { text: "#ff6b2c1f" }, "color"],
  ["5 digits is no colour", { text: "#ff6b2" }, "text"],
  ["a letter beyond f is no colour", { text: "#ff6g2c" }, "text"],
  ["functional colour the engine accepts", { text: "rgb(1, 2, 3)" }, "color"],
  ["functional colour the engine refuses", { text: "rgb(1, 2)" }, "text"],
  ["nested parentheses never a colour", { text: "rgb(calc(1), 2, 3)" }, "text"],
  ["oklch colour", { text: "oklch(70% 0.1 40)" }, "color"],
  ["rich text", { text: "hello", rich: true }, "rich"],
  ["rich link stays a link", { text: "https://example.com", rich: true }, "link"],
  ["plain text", { text: "hello world" }, "text"],
  ["image whatever its text", { kind: "image", text: "https://example.com" }, "image"],
  ["file whatever its text", { kind: "file", text: "#fff" }, "file"],
  ["file named like an email", { kind: "file", text: "a@b.cd" }, "file"],
];

describe("classify_clip", () => {
  test.each(cases)("%s", (_name, over, expected) => {
    expect(classify_clip(makeClip(over), engine)).toBe(expected);
  });

  test("asks the style engine only for colour-shaped text", () => {
    const asked: string[] = [];
    const spy = (v: string) => {
      asked.push(v);
      return true;
    };
    classify_clip(makeClip({ text: "plain words" }), spy);
    classify_clip(makeClip({ text: " #abc " }), spy);
    expect(asked).toEqual(["#abc"]);
  });
});
