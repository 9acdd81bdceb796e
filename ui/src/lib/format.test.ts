import { describe, expect, test } from "vitest";
import { count_label, format_age, format_size } from "./format";

describe("format_size", () => {
  test.each([
    [null, ""],
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1535, "1 KB"],
    [1536, "2 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [1258291, "1.2 MB"],
    [5 * 1048576 + 1048576 / 2, "5.5 MB"],
  ] as const)("%s bytes", (bytes, expected) => {
    expect(format_size(bytes)).toBe(expected);
  });
});

describe("format_age", () => {
  const ref = 1_700_000_000_000;
  test.each([
    [0, "Just now"],
    [59_999, "Just now"],
    [60_000, "1m ago"],
    [3_599_999, "59m ago"],
    [3_600_000, "1h ago"],
    [86_399_999, "23h ago"],
    [86_400_000, "1d ago"],
    [10 * 86_400_000 + 5, "10d ago"],
    [-120_000, "Just now"],
  ])("age %i ms", (age, expected) => {
    expect(format_age(ref - age, ref)).toBe(expected);
  });
});

describe("count_label", () => {
  test.each([
    [1, "clip", "1 clip"],
    [0, "clip", "0 clips"],
    [2, "clip", "2 clips"],
    [1234, "clip", "1,234 clips"],
    [1000000, "character", "1,000,000 characters"],
  ] as const)("%i %s", (n, word, expected) => {
    expect(count_label(n, word, "en-US")).toBe(expected);
  });

  test("uses the locale's grouping", () => {
    expect(count_label(1234, "clip", "de-DE")).toBe("1.234 clips");
  });
});
