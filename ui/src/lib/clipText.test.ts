import { describe, expect, test } from "vitest";
import { clip_title, looks_like_code, preview_facts, preview_text, row_text, row_title_shown } from "./clipText";
import { makeClip } from "./testClips";

describe("clip_title", () => {
  test.each([
    ["  hello  ", "hello"],
    ["a\nb", "a ↩ b"],
    ["a\n\n\nb", "a ↩ b"],
    ["a\r\nb", "a ↩ b"],
    ["a\r\n\r\nb", "a ↩ b"],
    ["a\r\n \r\nb", "a ↩ ↩ b"],
    ["a \t  b", "a b"],
    ["line one  \n  line two", "line one ↩ line two"],
  ])("%j", (text, expected) => {
    expect(clip_title(makeClip({ text }), false)).toBe(expected);
  });

  test("a clip shown masked is titled by its masked text", () => {
    const clip = makeClip({ text: "password=hunter2", masked: "password=•••••••" });
    expect(clip_title(clip, true)).toBe("password=•••••••");
    expect(clip_title(clip, false)).toBe("password=hunter2");
  });
});

describe("row_text", () => {
  test.each([
    [
      "image with size",
      makeClip({ kind: "image", text: "Image (800×600)", width: 800, height: 600, byteSize: 1258291 }),
      "image",
      { title: "Image (800×600)", detail: "800×600, 1.2 MB" },
    ],
    [
      "three files",
      makeClip({ kind: "file", text: "a.txt\nb.txt\nc.txt", byteSize: 10 }),
      "file",
      { title: "a.txt + 2 more", detail: "10 B" },
    ],
    ["file without facts", makeClip({ kind: "file", text: "a.txt" }), "file", { title: "a.txt", detail: "" }],
    [
      "link with a title",
      makeClip({ text: " https://x.org ", linkTitle: "X" }),
      "link",
      { title: "https://x.org", detail: "X" },
    ],
    ["link without title", makeClip({ text: "https://x.org" }), "link", { title: "https://x.org", detail: "" }],
    ["text", makeClip({ text: "a\nb" }), "text", { title: "a ↩ b", detail: "" }],
  ] as const)("%s", (_name, clip, cls, expected) => {
    expect(row_text(clip, cls, false)).toEqual(expected);
  });
});

describe("row_title_shown", () => {
  test.each([
    ["short", "abc", "abc"],
    ["at the limit", "x".repeat(400), "x".repeat(400)],
    ["past the limit", "x".repeat(2000), "x".repeat(400)],
    ["a pair across the cut", "x".repeat(399) + "😀" + "y", "x".repeat(399)],
    ["a pair before the cut", "x".repeat(398) + "😀" + "y", "x".repeat(398) + "😀"],
  ])("%s", (_n, title, shown) => {
    expect(row_title_shown(title)).toBe(shown);
  });
});

describe("looks_like_code", () => {
  test.each([
    ["a plain sentence, with commas.", false],
    ["two\nlines", true],
    ["const a = 1", true],
    ["fn() {}", true],
    ["a;b", true],
    ["<div>", true],
    ["$ ls -la", true],
    ["costs $5", false],
    ["x => x", true],
    ["  indented", false],
  ])("%j", (text, expected) => {
    expect(looks_like_code(text)).toBe(expected);
  });
});

describe("preview_text", () => {
  test.each([
    [50000, 50000],
    [50001, 50001],
  ])("%i units", (n, shownLength) => {
    const shown = preview_text("x".repeat(n));
    expect(shown.length).toBe(shownLength);
    expect(shown.endsWith("…")).toBe(n > 50000);
  });
});

describe("preview_facts", () => {
  test.each([
    [
      "image",
      makeClip({ kind: "image", width: 800, height: 600, byteSize: 2048 }),
      "image",
      "",
      "800 × 600 · 2 KB",
    ],
    ["files", makeClip({ kind: "file", filePaths: ["/a", "/b"] }), "file", "", "2 files"],
    ["one file", makeClip({ kind: "file", filePaths: ["/a"], byteSize: 5 }), "file", "", "1 file · 5 B"],
    ["text", makeClip(), "text", "  one two\nthree  ", "17 characters · 3 words · 2 lines"],
    ["single char", makeClip(), "text", "x", "1 character · 1 word · 1 line"],
    ["empty", makeClip(), "text", "", "0 characters · 0 words · 1 line"],
    ["surrogate pair counts twice", makeClip(), "email", "😀", "2 characters · 1 word · 1 line"],
  ] as const)("%s", (_name, clip, cls, shown, expected) => {
    expect(preview_facts(clip, cls, shown, "en-US")).toBe(expected);
  });
});
