import { describe, expect, test } from "vitest";
import { matches_filter, matches_query, next_filter, visible_clips, type FilterId } from "./filters";
import { makeClip } from "./testClips";
import type { Clip } from "./types";

const clips: Record<string, Clip> = {
  text: makeClip({ id: 1, text: "meeting notes" }),
  email: makeClip({ id: 2, text: "ada@example.org" }),
  rich: makeClip({ id: 3, text: "Bold words", rich: true }),
  image: makeClip({ id: 4, kind: "image", text: "Image (800×600)", width: 800, height: 600 }),
  fileImage: makeClip({ id: 5, kind: "file", text: "/home/u/cat.png", width: 10, height: 10 }),
  file: makeClip({ id: 6, kind: "file", text: "/home/u/report.pdf" }),
  link: makeClip({ id: 7, text: "https://example.com" }),
  color: makeClip({ id: 8, text: "#ff6b2c" }),
};

const members: Record<FilterId, string[]> = {
  all: Object.keys(clips),
  text: ["text", "email"],
  rich: ["rich"],
  image: ["image", "fileImage"],
  file: ["fileImage", "file"],
  link: ["link"],
  color: ["color"],
};

describe("matches_filter", () => {
  // Node has no style engine; colour-shaped hex text is accepted by any browser.
  globalThis.CSS ??= { supports: () => true } as unknown as typeof CSS;

  test.each(Object.entries(members))("%s", (filter, expected) => {
    const got = Object.entries(clips)
      .filter(([, c]) => matches_filter(c, filter as FilterId))
      .map(([name]) => name);
    expect(got).toEqual(expected);
  });
});

describe("matches_query", () => {
  const clip = makeClip({
    text: "Hello World",
    linkTitle: "Example Domain",
    ocrText: "INVOICE 42",
    sourceApp: "Firefox",
    filePaths: ["/tmp/Notes.TXT"],
    masked: "••••",
  });
  test.each([
    ["", true],
    ["   ", true],
    ["  world ", true],
    ["HELLO", true],
    ["example dom", true],
    ["invoice", true],
    ["firefox", true],
    ["notes.txt", true],
    ["••", false],
    ["world example", false],
    ["absent", false],
  ])("%j", (query, expected) => {
    expect(matches_query(clip, query)).toBe(expected);
  });

  test("null fields are skipped", () => {
    expect(matches_query(makeClip({ text: "abc" }), "null")).toBe(false);
  });
});

describe("visible_clips", () => {
  test("keeps list order and applies filter and query together", () => {
    const list = [clips.text, clips.email, clips.link, clips.file];
    expect(visible_clips(list, "text", "example").map((c) => c.id)).toEqual([2]);
    expect(visible_clips(list, "all", "").map((c) => c.id)).toEqual([1, 2, 7, 6]);
  });
});

describe("next_filter", () => {
  test.each([
    ["all", false, "text"],
    ["color", false, "all"],
    ["all", true, "color"],
    ["image", true, "rich"],
  ] as const)("%s backwards=%s", (from, back, to) => {
    expect(next_filter(from, back)).toBe(to);
  });
});
