import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { clickAt, clip, DEFAULT_SETTINGS, startHarness, textClips, type Harness, type TestPage } from "./harness";
import type { Reply } from "./fakeBridge";
import { FILTERS } from "../src/lib/filters";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const T0 = 1_700_000_000_000;

async function panel(options: { clips?: ReturnType<typeof textClips>; replies?: Record<string, Reply>; clock?: boolean } = {}) {
  const p = await h.open({
    replies: { get_history: { value: options.clips ?? textClips(5) }, ...options.replies },
    clockAt: options.clock ? T0 : undefined,
  });
  const held = options.replies?.get_history?.hold === true;
  if (!held && (options.clips ?? textClips(5)).length > 0) await p.page.waitForSelector(".clip");
  return p;
}

const toast = (p: TestPage) => p.page.$eval(".toast", (e) => e.textContent).catch(() => null);
const DELETE_ALL_TIP = ".rail-button.clear + .rail-tip";
const deleteAllTip = (p: TestPage) => p.page.textContent(DELETE_ALL_TIP);
const tipShown = (p: TestPage, selector: string) =>
  p.page.$eval(selector, (e) => {
    const style = getComputedStyle(e);
    return style.visibility === "visible";
  });
const titles = (p: TestPage) => p.page.$$eval(".clip-title", (els) => els.map((e) => e.textContent));

describe("delete all", () => {
  test("two presses within 3 s clear the history; after 3 s a press only arms again", async () => {
    const p = await panel({ clock: true });
    await p.page.keyboard.press("Control+Shift+Delete");
    // Armed from the keyboard: the tooltip says so without the pointer on the button.
    expect(await deleteAllTip(p)).toBe("Click again to delete all clips");
    expect(await tipShown(p, DELETE_ALL_TIP)).toBe(true);
    await p.page.clock.runFor(3001);
    await expect.poll(() => p.page.$(".rail-button.clear.confirming")).toBeNull();
    expect(await deleteAllTip(p)).toBe("Delete all (Ctrl+Shift+Del)");
    await expect.poll(() => tipShown(p, DELETE_ALL_TIP)).toBe(false);
    await p.page.keyboard.press("Control+Shift+Delete");
    expect(await p.calls("clear_history")).toEqual([]);
    await p.page.clock.runFor(2900);
    await clickAt(p.page, ".rail-button.clear");
    await expect.poll(() => p.calls("clear_history")).toHaveLength(1);
    await expect.poll(() => toast(p)).toBe("History cleared");
    await p.page.close();
  });

  test("a failed clear shows why, not that it was cleared", async () => {
    const p = await panel({ replies: { clear_history: { error: "boom" } } });
    await p.page.keyboard.press("Control+Shift+Delete");
    await p.page.keyboard.press("Control+Shift+Delete");
    await expect.poll(() => p.calls("clear_history")).toHaveLength(1);
    await expect.poll(() => toast(p)).toBe("boom");
    await p.page.close();
  });

  test("with an empty history the button is disabled and the keys do nothing", async () => {
    const p = await panel({ clips: [] });
    await p.page.waitForSelector(".empty");
    expect(await p.page.isDisabled(".rail-button.clear")).toBe(true);
    await p.page.keyboard.press("Control+Shift+Delete");
    await p.page.keyboard.press("Control+Shift+Delete");
    expect(await p.page.$(".rail-button.clear.confirming")).toBeNull();
    expect(await p.calls("clear_history")).toEqual([]);
    await p.page.close();
  });
});

// The rail lies on the panel's left edge: its tooltips must not cross it, nor
// any other edge, at either width the preview setting gives the panel.
describe("rail tooltips", () => {
  test.each([
    ["with the preview", 820, true],
    ["without the preview", 480, false],
  ] as const)("each shows whole inside the panel %s", async (_n, width, showPreview) => {
    const p = await h.open({
      viewport: { width, height: 540 },
      replies: {
        get_history: { value: textClips(3) },
        get_settings: { value: { ...DEFAULT_SETTINGS, showPreview } },
      },
    });
    await p.page.waitForSelector(".clip");
    await expect.poll(() => p.page.$(".preview").then((e) => e !== null)).toBe(showPreview);
    const panel = await p.page.locator(".panel").boundingBox();
    if (!panel) throw new Error("no panel");
    const expectInside = async (selector: string) => {
      const tip = await p.page.locator(selector).boundingBox();
      if (!tip) throw new Error(`${selector} has no box`);
      expect(tip.x).toBeGreaterThanOrEqual(panel.x);
      expect(tip.y).toBeGreaterThanOrEqual(panel.y);
      expect(tip.x + tip.width).toBeLessThanOrEqual(panel.x + panel.width);
      expect(tip.y + tip.height).toBeLessThanOrEqual(panel.y + panel.height);
    };

    const labels = await p.page.$$eval(".rail-item > button", (els) => els.map((e) => e.getAttribute("aria-label")));
    expect(labels).toEqual([...FILTERS.map((f) => f.label), "Delete all", "Keep on top", "Settings"]);
    for (const label of labels) {
      const tip = `.rail-item > button[aria-label="${label}"] + .rail-tip`;
      const button = await p.page.locator(`.rail-item > button[aria-label="${label}"]`).boundingBox();
      if (!button) throw new Error(`no ${label} button`);
      expect(await tipShown(p, tip)).toBe(false);
      await p.page.mouse.move(button.x + button.width / 2, button.y + button.height / 2);
      await expect.poll(() => tipShown(p, tip), { message: label ?? "" }).toBe(true);
      await expectInside(tip);
    }

    // The longest text, armed from the keyboard with the pointer elsewhere.
    await p.page.mouse.move(width - 20, 520);
    await p.page.keyboard.press("Control+Shift+Delete");
    await expect.poll(() => tipShown(p, DELETE_ALL_TIP)).toBe(true);
    expect(await deleteAllTip(p)).toBe("Click again to delete all clips");
    await expectInside(DELETE_ALL_TIP);
    await p.page.close();
  });
});

describe("picking and toasts", () => {
  test.each([
    ["unpinned, pasting", {}, null],
    ["pinned", { pin: true }, "Copied"],
    ["Copy mode", { settings: { ...DEFAULT_SETTINGS, autoPaste: false } }, "Copied"],
  ] as const)("pick while %s", async (_n, opts, expected) => {
    const replies: Record<string, Reply> = {};
    if ("settings" in opts) replies.get_settings = { value: opts.settings };
    const p = await panel({ replies });
    if ("pin" in opts) await p.page.click(".rail-button.pin");
    await p.page.click(".clip[data-index='1']");
    await expect.poll(() => p.calls("paste_clip")).toEqual([{ cmd: "paste_clip", args: { id: 1, action: "default" } }]);
    await p.page.waitForTimeout(100);
    expect(await toast(p)).toBe(expected);
    await p.page.close();
  });

  test("the core's error becomes the toast", async () => {
    const p = await panel({ replies: { paste_clip: { error: "Couldn't write to the clipboard." } } });
    await p.page.keyboard.press("Enter");
    await expect.poll(() => toast(p)).toBe("Couldn't write to the clipboard.");
    await p.page.close();
  });

  test("a toast clears 1.6 s after its text last changed; the same text does not restart it", async () => {
    const p = await panel({ clock: true, replies: { get_settings: { value: { ...DEFAULT_SETTINGS, autoPaste: false } } } });
    await p.page.waitForSelector(".mode button.on:text-is('Copy')");
    await p.page.keyboard.press("Enter");
    await expect.poll(() => toast(p)).toBe("Copied");
    await p.page.clock.runFor(1000);
    await p.page.keyboard.press("Enter");
    await expect.poll(() => p.calls("paste_clip")).toHaveLength(2);
    await p.page.clock.runFor(601);
    await expect.poll(() => toast(p)).toBeNull();

    await p.setReply("paste_clip", { error: "first" });
    await p.page.keyboard.press("Enter");
    await expect.poll(() => toast(p)).toBe("first");
    await p.page.clock.runFor(1000);
    await p.setReply("paste_clip", { error: "second" });
    await p.page.keyboard.press("Enter");
    await expect.poll(() => toast(p)).toBe("second");
    await p.page.clock.runFor(1000);
    expect(await toast(p)).toBe("second");
    await p.page.clock.runFor(601);
    await expect.poll(() => toast(p)).toBeNull();
    await p.page.close();
  });

  test("the mode switch saves autoPaste over the last settings and shows the reply", async () => {
    const p = await panel();
    await p.page.waitForSelector(".mode button.on:text-is('Paste')");
    await p.page.click(".mode button:text-is('Copy')");
    await p.page.waitForSelector(".mode button.on:text-is('Copy')");
    expect(await p.calls("update_settings")).toEqual([
      { cmd: "update_settings", args: { settings: { ...DEFAULT_SETTINGS, autoPaste: false } } },
    ]);
    expect(await p.page.textContent(".statusbar .hint")).toBe("Enter copy");
    expect(await p.page.$$eval(".action", (els) => els.map((e) => e.textContent))).toEqual(["Copy Enter"]);
    await p.page.close();
  });

  test("the mode switch sends nothing before settings arrive", async () => {
    const p = await panel({ replies: { get_settings: { hold: true } } });
    await p.page.click(".mode button:text-is('Copy')");
    await p.page.waitForTimeout(50);
    expect(await p.calls("update_settings")).toEqual([]);
    await p.page.close();
  });
});

describe("masked clips", () => {
  const secret = clip({ id: 1, text: "password=hunter2", masked: "password=•••••••" });
  const clips = [secret, clip({ id: 2, text: "plain" })];

  test("show masked, reveal on click, mask again when the panel is shown", async () => {
    const p = await panel({ clips });
    expect((await titles(p))[0]).toBe("password=•••••••");
    expect(await p.page.$eval(".clip[data-index='0'] .reveal", (e) => e.getAttribute("title"))).toBe("Show");
    expect(await p.page.textContent(".preview-body")).toContain("password=•••••••");
    expect(await p.page.$(".preview-body .secret-badge")).not.toBeNull();

    await p.page.click(".clip[data-index='0'] .reveal");
    expect((await titles(p))[0]).toBe("password=hunter2");
    expect(await p.page.$eval(".clip[data-index='0'] .reveal", (e) => e.getAttribute("title"))).toBe("Hide");
    expect(await p.page.$(".clip[data-index='0'] .clip-icon svg")).not.toBeNull();
    expect(await p.page.textContent(".preview-text")).toBe("password=hunter2");
    expect(await p.calls("paste_clip")).toEqual([]);

    await p.emit("panel-shown", null);
    await expect.poll(async () => (await titles(p))[0]).toBe("password=•••••••");
    await p.page.click(".ghost-button");
    expect(await p.page.textContent(".preview-text")).toBe("password=hunter2");
    await p.page.close();
  });

  test("with masking off the clear text shows and there is no reveal button", async () => {
    const p = await panel({ clips, replies: { get_settings: { value: { ...DEFAULT_SETTINGS, maskSensitive: false } } } });
    await expect.poll(async () => (await titles(p))[0]).toBe("password=hunter2");
    expect(await p.page.$(".reveal")).toBeNull();
    await p.page.close();
  });

  test("searching part of the clear text finds it", async () => {
    const p = await panel({ clips });
    await p.page.keyboard.type("hunter");
    await expect.poll(() => titles(p)).toEqual(["password=•••••••"]);
    await p.page.close();
  });
});

describe("list updates and reset", () => {
  test("clipboard-updated replaces the list; whichever of it and get_history arrives last wins", async () => {
    const p = await panel({ replies: { get_history: { hold: true } } });
    await p.emit("clipboard-updated", [clip({ id: 7, text: "from the event" })]);
    await expect.poll(() => titles(p)).toEqual(["from the event"]);
    await p.settle("get_history", { value: [clip({ id: 8, text: "from the reply" })] });
    await expect.poll(() => titles(p)).toEqual(["from the reply"]);
    await p.emit("clipboard-updated", []);
    await p.page.waitForSelector(".empty :text-is('Nothing copied yet')");
    expect(await p.page.textContent(".count")).toBe("0 clips");
    await p.page.close();
  });

  test("panel-shown resets query, filter, selection and menu, and asks for the paste permission", async () => {
    const p = await panel({ clock: true });
    await p.page.keyboard.press("Tab");
    await p.page.keyboard.type("clip");
    await p.page.keyboard.press("ArrowDown");
    await clickAt(p.page, ".help .icon-button");
    await clickAt(p.page, ".count"); // focus away from the search box; also closes the menu
    await expect.poll(() => p.page.$(".menu")).toBeNull();
    await clickAt(p.page, ".help .icon-button");
    await expect.poll(() => p.page.$(".menu")).not.toBeNull();
    await p.page.clock.runFor(120_000);
    await p.emit("panel-shown", null);
    // Selectors are polled here: a paused fake clock delivers no animation frames to wait on.
    await expect.poll(() => p.page.$(".menu")).toBeNull();
    expect(await p.page.inputValue(".search-input")).toBe("");
    expect(await p.page.$(".token")).toBeNull();
    expect(await p.page.$eval(".clip.active", (e) => (e as HTMLElement).dataset.index)).toBe("0");
    expect(await p.page.evaluate(() => document.activeElement?.className)).toBe("search-input");
    expect(await p.calls("accessibility_status")).toEqual([
      { cmd: "accessibility_status", args: { prompt: false } },
      { cmd: "accessibility_status", args: { prompt: false } },
    ]);
    // Ages count from the showing: clip 0 was copied 2 minutes before the new reference time.
    expect(await p.page.textContent(".clip[data-index='0'] .clip-meta")).toBe("2m ago");
    await p.page.close();
  });

  test("an empty result reads No matches, also for a query of blanks over an empty history", async () => {
    const p = await panel({ clips: [] });
    await p.page.waitForSelector(".empty :text-is('Nothing copied yet')");
    await p.page.keyboard.type("   ");
    await p.page.waitForSelector(".empty :text-is('No matches')");
    expect(await p.page.textContent(".empty")).toContain("Try another search or filter.");
    await p.page.close();
  });

  test("the update pill appears with update-ready and restarts", async () => {
    const p = await panel();
    expect(await p.page.$(".update")).toBeNull();
    await p.emit("update-ready", "2.0.0");
    await p.page.waitForSelector(".update");
    expect(await p.page.getAttribute(".update", "title")).toBe("Tessary 2.0.0 is installed");
    expect(await p.page.textContent(".update")).toBe("Update ready · Restart");
    await p.page.click(".update");
    await expect.poll(() => p.calls("restart_app")).toHaveLength(1);
    await p.page.close();
  });

  test("the menu lists the shortcuts and closes on a press outside it", async () => {
    const p = await panel();
    await p.page.click(".help .icon-button");
    const rows = await p.page.$$eval(".shortcut-row", (els) => els.map((e) => e.textContent));
    expect(rows[0]).toBe("Move↑↓");
    expect(rows).toHaveLength(13);
    expect(rows).toContain("Previous filterShiftTab");
    await p.page.click(".menu-title");
    expect(await p.page.$(".menu")).not.toBeNull();
    await p.page.click(".searchbar .search-input");
    expect(await p.page.$(".menu")).toBeNull();
    await p.page.close();
  });
});

describe("hover", () => {
  test("selection follows real pointer movement only", async () => {
    const p = await panel();
    const box = (await p.page.locator(".clip[data-index='2']").boundingBox())!;
    await p.page.mouse.move(box.x + 40, box.y + 10);
    // The first move after a reset only records the position.
    expect(await p.page.$eval(".clip.active", (e) => (e as HTMLElement).dataset.index)).toBe("0");
    await p.page.mouse.move(box.x + 42, box.y + 11);
    expect(await p.page.$eval(".clip.active", (e) => (e as HTMLElement).dataset.index)).toBe("2");
    // Keys move on while the pointer rests over row 2.
    await p.page.keyboard.press("ArrowDown");
    await p.page.mouse.move(box.x + 42, box.y + 11);
    expect(await p.page.$eval(".clip.active", (e) => (e as HTMLElement).dataset.index)).toBe("3");
    await p.page.close();
  });
});

describe("drag regions", () => {
  // The shell's own page script moves the window from these; the page only marks them.
  test("the rail, its mark box, its spacer and the search bar carry the attribute; presses on the mark and icon fall through", async () => {
    const p = await panel();
    const marked = await p.page.$$eval("[data-tessary-drag-region]", (els) => els.map((e) => e.className));
    expect(marked).toEqual(["rail", "rail-mark", "rail-spacer", "searchbar"]);
    const through = await p.page.$$eval(".rail-mark svg, .search-icon", (els) => els.map((e) => getComputedStyle(e).pointerEvents));
    expect(through).toEqual(["none", "none"]);
    await p.page.close();
  });
});
