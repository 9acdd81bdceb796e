import { describe, expect, test } from "vitest";
import { history_size_choices, tab_from_hash } from "./tabs";

describe("tab_from_hash", () => {
  test.each([
    ["#settings/clipboard", "clipboard"],
    ["#settings/general", "general"],
    ["#settings/nothing", "general"],
    ["#settings/", "general"],
    ["#settings", "general"],
    ["", "general"],
    ["#settings/clipboard/extra", "clipboard"],
    ["#settings/Clipboard", "general"],
  ])("%j", (hash, tab) => {
    expect(tab_from_hash(hash)).toBe(tab);
  });
});

describe("history_size_choices", () => {
  test.each([
    [1000, [200, 500, 1000, 2000, 5000, 10000]],
    [300, [200, 300, 500, 1000, 2000, 5000, 10000]],
    [20, [20, 200, 500, 1000, 2000, 5000, 10000]],
    [99999, [200, 500, 1000, 2000, 5000, 10000, 99999]],
    [10000, [200, 500, 1000, 2000, 5000, 10000]],
  ])("current %i", (current, choices) => {
    expect(history_size_choices(current)).toEqual(choices);
  });
});
