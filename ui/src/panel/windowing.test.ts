import { describe, expect, test } from "vitest";
import { nearest_scroll, row_offsets, rows_in_band } from "./windowing";

describe("rows_in_band", () => {
  // Rows of 10, 20, 10, 30, 10: tops 0, 10, 30, 40, 70; total 80.
  const heights = [10, 20, 10, 30, 10];
  const offsets = row_offsets(heights.length, (i) => heights[i]);

  test("offsets", () => {
    expect([...offsets]).toEqual([0, 10, 30, 40, 70, 80]);
  });

  test.each([
    [0, 10, [0, 1]],
    [0, 11, [0, 2]],
    [9, 31, [0, 3]],
    [10, 30, [1, 2]],
    [35, 45, [2, 4]],
    [79, 200, [4, 5]],
    [80, 200, [5, 5]],
    [-50, 1000, [0, 5]],
  ] as const)("band %i..%i", (top, bottom, expected) => {
    expect(rows_in_band(offsets, top, bottom)).toEqual(expected);
  });

  test("an empty list", () => {
    expect(rows_in_band(row_offsets(0, () => 1), 0, 100)).toEqual([0, 0]);
  });
});

describe("nearest_scroll", () => {
  test.each([
    ["already in view", 100, 200, 150, 200, 100],
    ["above: align its top", 100, 200, 40, 90, 40],
    ["below: align its bottom", 100, 200, 280, 330, 130],
    ["taller than the view: its top", 100, 50, 120, 300, 120],
    ["partly above", 100, 200, 80, 120, 80],
  ])("%s", (_n, scrollTop, view, top, bottom, expected) => {
    expect(nearest_scroll(scrollTop, view, top, bottom)).toBe(expected);
  });
});
