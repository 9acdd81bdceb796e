import { describe, expect, test } from "vitest";
import { accelerator_from_key } from "./accelerator";
import { SuperKeyState } from "./superKey";

type Event = [type: "keydown" | "keyup" | "blur", key: string, code: string];

// Replays key events as WebKitGTK reports them (metaKey always false) and
// records what the shortcut recorder would make of each press.
function record(events: Event[]): (string | null)[] {
  const state = new SuperKeyState();
  const out: (string | null)[] = [];
  for (const [type, key, code] of events) {
    if (type === "blur") {
      state.forget();
      continue;
    }
    state.observe(type, key);
    if (type !== "keydown") continue;
    const press = { key, code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false };
    out.push(accelerator_from_key(state.press(press)));
  }
  return out;
}

describe("the Windows key as WebKitGTK reports it", () => {
  test.each<[string, Event[], (string | null)[]]>([
    ["held while V is pressed", [["keydown", "Super", "OSLeft"], ["keydown", "v", "KeyV"]], [null, "Super+KeyV"]],
    ["its own press is a lone modifier", [["keydown", "Super", "OSRight"]], [null]],
    [
      "released before V",
      [["keydown", "Super", "OSLeft"], ["keyup", "Super", "OSLeft"], ["keydown", "v", "KeyV"]],
      [null, null],
    ],
    ["forgotten when the window loses focus", [["keydown", "Super", "OSLeft"], ["blur", "", ""], ["keydown", "v", "KeyV"]], [null, null]],
  ])("%s", (_name, events, expected) => {
    expect(record(events)).toEqual(expected);
  });
});
