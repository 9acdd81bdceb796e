import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { clip, DEFAULT_SETTINGS, startHarness, textClips, type Harness, type TestPage } from "./harness";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

async function panel(clips = textClips(12), settings = DEFAULT_SETTINGS): Promise<TestPage> {
  const p = await h.open({ replies: { get_history: { value: clips }, get_settings: { value: settings } } });
  await p.page.waitForSelector(".clip");
  return p;
}

const activeIndex = (p: TestPage) => p.page.$eval(".clip.active", (el) => Number((el as HTMLElement).dataset.index));
const pressedFilter = (p: TestPage) =>
  p.page.$eval(".rail-button[aria-pressed=true]", (el) => el.getAttribute("aria-label"));
const pasteCalls = async (p: TestPage) => (await p.calls("paste_clip")).map((c) => c.args);

describe("quick paste", () => {
  test("slots show Ctrl+1 to Ctrl+9 on the first nine rows only", async () => {
    const p = await panel();
    const slots = await p.page.$$eval(".clip .slot", (els) => els.map((e) => e.textContent));
    expect(slots).toEqual([
      "Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5", "Ctrl+6", "Ctrl+7", "Ctrl+8", "Ctrl+9", "", "", "",
    ]);
    await p.page.close();
  });

  test.each([
    ["Control+Digit5", [{ id: 4, action: "default" }]],
    ["Control+Numpad5", [{ id: 4, action: "default" }]],
    ["Control+Alt+Digit5", []],
    ["Control+Digit0", []],
    ["Alt+Digit5", []],
  ])("%s", async (keys, expected) => {
    const p = await panel();
    await p.page.keyboard.press(keys);
    await p.page.waitForTimeout(50);
    expect(await pasteCalls(p)).toEqual(expected);
    await p.page.close();
  });

  test("slots count the visible rows after filter and search; too few rows does nothing", async () => {
    const clips = [
      clip({ id: 10, text: "apple pie" }),
      clip({ id: 11, text: "https://apple.com" }),
      clip({ id: 12, text: "banana" }),
      clip({ id: 13, text: "apple tart" }),
      clip({ id: 14, text: "apple juice" }),
    ];
    const p = await panel(clips);
    await p.page.keyboard.type("apple");
    await p.page.keyboard.press("Tab"); // Text filter: the link drops out
    await expect.poll(() => p.page.$$eval(".clip", (e) => e.length)).toBe(3);
    await p.page.keyboard.press("Control+Digit2");
    await p.page.keyboard.press("Control+Digit9");
    await p.page.waitForTimeout(50);
    expect(await pasteCalls(p)).toEqual([{ id: 13, action: "default" }]);
    await p.page.close();
  });
});

describe("Ctrl+C", () => {
  test("without a selection copies the active clip and says so", async () => {
    const p = await panel();
    await p.page.keyboard.press("ArrowDown");
    await p.page.keyboard.press("Control+KeyC");
    await expect.poll(() => pasteCalls(p)).toEqual([{ id: 1, action: "copy" }]);
    await p.page.waitForSelector(".toast:text-is('Copied')");
    await p.page.close();
  });

  test("with text selected in the search box copies the selection as usual", async () => {
    const p = await panel();
    await p.page.keyboard.type("clip");
    await p.page.keyboard.press("Shift+Home");
    await p.page.keyboard.press("Control+KeyC");
    await p.page.waitForTimeout(50);
    expect(await pasteCalls(p)).toEqual([]);
    await p.page.close();
  });

  test("with text selected in the preview copies the selection as usual", async () => {
    const p = await panel();
    // A press in the preview takes the focus from the search box, as a mouse selection does.
    await p.page.click(".preview-text");
    await p.page.locator(".preview-text").selectText();
    await p.page.keyboard.press("Control+KeyC");
    await p.page.waitForTimeout(50);
    expect(await pasteCalls(p)).toEqual([]);
    await p.page.close();
  });
});

describe("moving and filtering", () => {
  test("arrows move the active row within the list", async () => {
    const p = await panel(textClips(3));
    await p.page.keyboard.press("ArrowUp");
    expect(await activeIndex(p)).toBe(0);
    for (const _ of [1, 2, 3, 4]) await p.page.keyboard.press("ArrowDown");
    expect(await activeIndex(p)).toBe(2);
    await p.page.keyboard.press("ArrowUp");
    expect(await activeIndex(p)).toBe(1);
    await p.page.close();
  });

  test("Tab and Shift+Tab walk the filters and wrap at both ends", async () => {
    const p = await panel();
    expect(await pressedFilter(p)).toBe("All");
    await p.page.keyboard.press("Shift+Tab");
    expect(await pressedFilter(p)).toBe("Colors");
    await p.page.keyboard.press("Tab");
    expect(await pressedFilter(p)).toBe("All");
    await p.page.keyboard.press("Tab");
    await p.page.keyboard.press("Tab");
    expect(await pressedFilter(p)).toBe("Rich text");
    expect(await p.page.textContent(".token")).toBe("Rich text ×");
    await p.page.close();
  });

  test("a filter change or a new query selects the first row again", async () => {
    const p = await panel();
    await p.page.keyboard.press("ArrowDown");
    await p.page.keyboard.press("ArrowDown");
    expect(await activeIndex(p)).toBe(2);
    await p.page.keyboard.type("clip");
    expect(await activeIndex(p)).toBe(0);
    await p.page.keyboard.press("ArrowDown");
    await p.page.keyboard.press("Tab");
    await p.page.keyboard.press("Shift+Tab");
    expect(await activeIndex(p)).toBe(0);
    await p.page.close();
  });

  test("Backspace leaves a filter only while the search box is empty", async () => {
    const p = await panel();
    for (const _ of [1, 2, 3]) await p.page.keyboard.press("Tab");
    expect(await pressedFilter(p)).toBe("Images");
    await p.page.keyboard.type("ab");
    await p.page.keyboard.press("Backspace");
    expect(await p.page.inputValue(".search-input")).toBe("a");
    expect(await pressedFilter(p)).toBe("Images");
    await p.page.keyboard.press("Backspace");
    expect(await p.page.inputValue(".search-input")).toBe("");
    await p.page.keyboard.press("Backspace");
    expect(await pressedFilter(p)).toBe("All");
    await p.page.keyboard.press("Backspace");
    expect(await pressedFilter(p)).toBe("All");
    await p.page.close();
  });

  test("typing anywhere lands in the search box; with Ctrl or Alt it does not", async () => {
    const p = await panel();
    await p.page.click(".preview-facts");
    expect(await p.page.evaluate(() => document.activeElement?.className)).not.toBe("search-input");
    await p.page.keyboard.press("n");
    expect(await p.page.inputValue(".search-input")).toBe("n");
    expect(await p.page.evaluate(() => document.activeElement?.className)).toBe("search-input");
    await p.page.keyboard.type("umber 1");
    expect(await p.page.inputValue(".search-input")).toBe("number 1");
    await p.page.click(".preview-facts");
    await p.page.keyboard.press("Alt+x");
    await p.page.keyboard.press("Control+y");
    expect(await p.page.inputValue(".search-input")).toBe("number 1");
    await p.page.close();
  });
});

describe("commands from keys", () => {
  test("Enter pastes, Shift+Enter pastes plain text", async () => {
    const p = await panel();
    await p.page.keyboard.press("Enter");
    await p.page.keyboard.press("ArrowDown");
    await p.page.keyboard.press("Shift+Enter");
    await expect.poll(() => pasteCalls(p)).toEqual([
      { id: 0, action: "default" },
      { id: 1, action: "plain" },
    ]);
    await p.page.close();
  });

  test("Escape closes the menu first, then hides the panel", async () => {
    const p = await panel();
    await p.page.click(".help .icon-button");
    await p.page.waitForSelector(".menu");
    await p.page.keyboard.press("Escape");
    expect(await p.page.$(".menu")).toBeNull();
    expect(await p.calls("hide_panel")).toEqual([]);
    await p.page.keyboard.press("Escape");
    await expect.poll(() => p.calls("hide_panel")).toEqual([{ cmd: "hide_panel", args: {} }]);
    await p.page.close();
  });

  test("Ctrl+P pins and unpins, Ctrl+, opens the settings without a tab", async () => {
    const p = await panel();
    await p.page.keyboard.press("Control+KeyP");
    await p.page.waitForSelector(".rail-button.pin.on");
    await p.page.keyboard.press("Control+KeyP");
    await p.page.waitForSelector(".rail-button.pin:not(.on)");
    await p.page.keyboard.press("Control+Comma");
    await expect.poll(async () => (await p.calls()).filter((c) => c.cmd === "set_pinned" || c.cmd === "open_settings"))
      .toEqual([
        { cmd: "set_pinned", args: { pinned: true } },
        { cmd: "set_pinned", args: { pinned: false } },
        { cmd: "open_settings", args: {} },
      ]);
    await p.page.close();
  });

  test("Ctrl+Del deletes the active clip; with no visible clip it does nothing", async () => {
    const p = await panel();
    await p.page.keyboard.press("ArrowDown");
    await p.page.keyboard.press("Control+Delete");
    await expect.poll(() => p.calls("delete_clip")).toEqual([{ cmd: "delete_clip", args: { id: 1 } }]);
    await p.page.keyboard.type("no such clip");
    await p.page.waitForSelector(".empty");
    await p.page.keyboard.press("Control+Delete");
    await p.page.waitForTimeout(50);
    expect(await p.calls("delete_clip")).toHaveLength(1);
    await p.page.close();
  });
});
