import { describe, expect, test } from "vitest";
import { choice_key_action, type ChoiceKeyContext } from "./choiceKeys";

const closed: ChoiceKeyContext = { open: false, active: 0, selected: 2, count: 6 };
const open = (active: number): ChoiceKeyContext => ({ open: true, active, selected: 2, count: 6 });
const key = (k: string, mods = "") => ({ key: k, ctrlKey: mods.includes("c"), metaKey: mods.includes("m") });

describe("choice_key_action", () => {
  test.each([
    ["Down opens on the current value", key("ArrowDown"), closed, { type: "open", active: 2 }],
    ["Up opens on the current value", key("ArrowUp"), closed, { type: "open", active: 2 }],
    ["Enter opens", key("Enter"), closed, { type: "open", active: 2 }],
    ["Space opens", key(" "), closed, { type: "open", active: 2 }],
    ["Home opens on the first", key("Home"), closed, { type: "open", active: 0 }],
    ["End opens on the last", key("End"), closed, { type: "open", active: 5 }],
    ["Escape while closed is the page's", key("Escape"), closed, null],
    ["a letter is not taken", key("a"), closed, null],
    ["Down moves", key("ArrowDown"), open(3), { type: "move", active: 4 }],
    ["Down stops at the last", key("ArrowDown"), open(5), { type: "move", active: 5 }],
    ["Up moves", key("ArrowUp"), open(3), { type: "move", active: 2 }],
    ["Up stops at the first", key("ArrowUp"), open(0), { type: "move", active: 0 }],
    ["Home", key("Home"), open(4), { type: "move", active: 0 }],
    ["End", key("End"), open(1), { type: "move", active: 5 }],
    ["Enter chooses the active one", key("Enter"), open(4), { type: "choose", index: 4 }],
    ["Space chooses the active one", key(" "), open(1), { type: "choose", index: 1 }],
    ["Escape closes", key("Escape"), open(4), { type: "close" }],
    ["Tab is left to move the focus", key("Tab"), open(4), null],
    ["Ctrl+Home is the page's", key("Home", "c"), open(4), null],
    ["Win+W is the page's", key("w", "m"), open(4), null],
    ["Win+Down is the page's", key("ArrowDown", "m"), closed, null],
    ["no options: nothing opens", key("ArrowDown"), { ...closed, selected: -1, count: 0 }, null],
  ] as const)("%s", (_name, press, ctx, action) => {
    expect(choice_key_action(press, ctx)).toEqual(action);
  });
});
