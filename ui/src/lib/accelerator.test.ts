import { describe, expect, test } from "vitest";
import { accelerator_from_key, shortcut_key_caps, type KeyPress } from "./accelerator";

function press(key: string, code: string, mods: string = ""): KeyPress {
  return {
    key,
    code,
    ctrlKey: mods.includes("c"),
    altKey: mods.includes("a"),
    shiftKey: mods.includes("s"),
    metaKey: mods.includes("m"),
  };
}

describe("accelerator_from_key", () => {
  test.each([
    ["Control alone", press("Control", "ControlLeft", "c"), null],
    ["Shift alone", press("Shift", "ShiftLeft", "s"), null],
    ["Meta alone", press("Meta", "MetaLeft", "m"), null],
    ["V alone", press("v", "KeyV"), null],
    ["Space alone", press(" ", "Space"), null],
    ["F9 alone", press("F9", "F9"), "F9"],
    ["F12 alone", press("F12", "F12"), "F12"],
    ["Ctrl+Shift+V", press("V", "KeyV", "cs"), "Control+Shift+KeyV"],
    ["Win+V", press("v", "KeyV", "m"), "Super+KeyV"],
    ["all four with a digit", press("!", "Digit1", "msac"), "Super+Control+Alt+Shift+Digit1"],
    ["Alt+keypad 1", press("1", "Numpad1", "a"), "Alt+Numpad1"],
    ["Ctrl+ArrowUp", press("ArrowUp", "ArrowUp", "c"), "Control+ArrowUp"],
    ["layout-independent code", press("z", "KeyY", "c"), "Control+KeyY"],
    ["Win+W", press("w", "KeyW", "m"), "Super+KeyW"],
  ] as const)("%s", (_name, e, expected) => {
    expect(accelerator_from_key(e)).toBe(expected);
  });
});

describe("shortcut_key_caps", () => {
  test.each([
    ["CommandOrControl+Shift+V", ["Ctrl", "Shift", "V"]],
    ["Control+Shift+KeyV", ["Ctrl", "Shift", "V"]],
    ["Super+Digit1", ["Win", "1"]],
    ["NumpadAdd", ["ADD"]],
    ["F9", ["F9"]],
    ["Shift+Alt+CmdOrCtrl+Super+KeyK", ["Ctrl", "Alt", "Shift", "Win", "K"]],
    ["command+option+Space", ["Alt", "Win", "Space"]],
    ["Control+Control+KeyA", ["Ctrl", "Ctrl", "A"]],
    ["Ctrl+KeyA+KeyB", ["Ctrl", "B"]],
    ["Alt+ArrowUp", ["Alt", "↑"]],
    ["Control+Backquote", ["Ctrl", "`"]],
    ["Control+BracketLeft", ["Ctrl", "["]],
    ["Control+Backslash", ["Ctrl", "\\"]],
    ["Control+NumpadEnter", ["Ctrl", "Enter"]],
    ["Control+constructor", ["Ctrl", "CONSTRUCTOR"]],
    ["Control+Shift", ["Ctrl", "Shift"]],
  ])("%s", (accelerator, caps) => {
    expect(shortcut_key_caps(accelerator)).toEqual(caps);
  });

  test.each([
    press("V", "KeyV", "cs"),
    press("F9", "F9"),
    press("1", "Digit1", "m"),
    press("ArrowLeft", "ArrowLeft", "as"),
  ])("a recorded press reads back as its keys: %j", (e) => {
    const caps = shortcut_key_caps(accelerator_from_key(e)!);
    expect(caps.length).toBeGreaterThan(0);
    expect(caps).not.toContain("");
  });
});
