import { describe, expect, test } from "vitest";
import { panel_key_action, type PanelKeyContext, type PanelKeyPress } from "./keyHandling";

function press(key: string, code: string, mods = ""): PanelKeyPress {
  return {
    key,
    code,
    ctrlKey: mods.includes("c"),
    altKey: mods.includes("a"),
    shiftKey: mods.includes("s"),
    metaKey: mods.includes("m"),
    isComposing: mods.includes("i"),
  };
}

const base: PanelKeyContext = {
  menuOpen: false,
  activeIndex: 2,
  visibleCount: 5,
  hasActive: true,
  query: "",
  filter: "all",
  textSelected: false,
  searchFocused: true,
};

type Case = [string, PanelKeyPress, Partial<PanelKeyContext>, ReturnType<typeof panel_key_action>];

const cases: Case[] = [
  ["composition is ignored", press("Enter", "Enter", "i"), {}, null],
  ["Escape with the menu open closes it", press("Escape", "Escape"), { menuOpen: true }, { type: "close-menu" }],
  ["Escape hides the panel", press("Escape", "Escape"), {}, { type: "hide" }],
  ["Ctrl+5", press("5", "Digit5", "c"), {}, { type: "pick-slot", slot: 4 }],
  ["Ctrl+keypad 5", press("5", "Numpad5", "c"), {}, { type: "pick-slot", slot: 4 }],
  ["Ctrl+1 on another layout", press("&", "Digit1", "c"), {}, { type: "pick-slot", slot: 0 }],
  ["Ctrl+Shift+9 still a slot", press("(", "Digit9", "cs"), {}, { type: "pick-slot", slot: 8 }],
  ["Ctrl+0 is no slot", press("0", "Digit0", "c"), {}, null],
  ["Ctrl+Alt+5 does nothing", press("5", "Digit5", "ca"), {}, null],
  ["Ctrl+Win+5 is no slot", press("5", "Digit5", "cm"), {}, null],
  ["5 alone types", press("5", "Digit5"), { searchFocused: false }, { type: "type", char: "5" }],
  ["Ctrl+,", press(",", "Comma", "c"), {}, { type: "open-settings" }],
  ["Ctrl+P", press("p", "KeyP", "c"), {}, { type: "toggle-pin" }],
  ["Ctrl+Shift+P", press("P", "KeyP", "cs"), {}, { type: "toggle-pin" }],
  ["Ctrl+C without selection", press("c", "KeyC", "c"), {}, { type: "copy-active" }],
  ["Ctrl+C with selection keeps its default", press("c", "KeyC", "c"), { textSelected: true }, null],
  ["Ctrl+Shift+Del", press("Delete", "Delete", "cs"), {}, { type: "delete-all-step" }],
  ["Ctrl+Shift+Del on nothing", press("Delete", "Delete", "cs"), { hasActive: false }, { type: "delete-all-step" }],
  ["Ctrl+Del", press("Delete", "Delete", "c"), {}, { type: "delete-active" }],
  ["Ctrl+Del with no clip", press("Delete", "Delete", "c"), { hasActive: false }, null],
  ["Ctrl+Enter does nothing", press("Enter", "Enter", "c"), {}, null],
  ["Ctrl+ArrowDown does nothing", press("ArrowDown", "ArrowDown", "c"), {}, null],
  ["Ctrl+Tab does nothing", press("Tab", "Tab", "c"), {}, null],
  ["Ctrl+Backspace does nothing", press("Backspace", "Backspace", "c"), { filter: "image" }, null],
  ["Ctrl+A keeps select-all", press("a", "KeyA", "c"), {}, null],
  ["ArrowDown", press("ArrowDown", "ArrowDown"), {}, { type: "select", index: 3 }],
  ["ArrowDown at the end", press("ArrowDown", "ArrowDown"), { activeIndex: 4 }, { type: "select", index: 4 }],
  ["ArrowDown on nothing", press("ArrowDown", "ArrowDown"), { activeIndex: 0, visibleCount: 0 }, { type: "select", index: 0 }],
  ["ArrowUp", press("ArrowUp", "ArrowUp"), {}, { type: "select", index: 1 }],
  ["ArrowUp at the top", press("ArrowUp", "ArrowUp"), { activeIndex: 0 }, { type: "select", index: 0 }],
  ["Tab", press("Tab", "Tab"), {}, { type: "filter", filter: "text" }],
  ["Tab from Colors wraps", press("Tab", "Tab"), { filter: "color" }, { type: "filter", filter: "all" }],
  ["Shift+Tab from All wraps", press("Tab", "Tab", "s"), {}, { type: "filter", filter: "color" }],
  ["Shift+Tab as WebKitGTK names it", press("Unidentified", "Tab", "s"), { filter: "text" }, { type: "filter", filter: "all" }],
  ["another unnamed key does nothing", press("Unidentified", "", "s"), { searchFocused: false }, null],
  ["Backspace on empty query leaves a filter", press("Backspace", "Backspace"), { filter: "image" }, { type: "filter", filter: "all" }],
  ["Backspace with text edits", press("Backspace", "Backspace"), { filter: "image", query: "a" }, null],
  ["Backspace with All", press("Backspace", "Backspace"), {}, null],
  ["Enter", press("Enter", "Enter"), {}, { type: "pick-active", plain: false }],
  ["Shift+Enter", press("Enter", "Enter", "s"), {}, { type: "pick-active", plain: true }],
  ["a letter outside the search box", press("x", "KeyX"), { searchFocused: false }, { type: "type", char: "x" }],
  ["a letter inside the search box", press("x", "KeyX"), {}, null],
  ["Alt+letter", press("x", "KeyX", "a"), { searchFocused: false }, null],
  ["Shift+letter", press("X", "KeyX", "s"), { searchFocused: false }, { type: "type", char: "X" }],
  ["a named key", press("F5", "F5"), { searchFocused: false }, null],
];

describe("panel_key_action", () => {
  test.each(cases)("%s", (_name, e, ctx, expected) => {
    expect(panel_key_action(e, { ...base, ...ctx })).toEqual(expected);
  });
});
