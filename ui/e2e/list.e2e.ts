import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { clip, startHarness, type Harness, type TestPage } from "./harness";
import type { Clip } from "../src/lib/types";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

/** Rows of mixed heights: every third title wraps onto two lines. */
function history(n: number): Clip[] {
  return Array.from({ length: n }, (_, i) =>
    clip({
      id: i,
      text: i % 3 === 0 ? `entry ${i} ${"with a long body of words that wraps ".repeat(4)}` : `entry ${i}`,
      kind: i % 7 === 0 ? "image" : "text",
      width: i % 7 === 0 ? 10 : null,
      height: i % 7 === 0 ? 10 : null,
    }),
  );
}

async function big(n = 10_000): Promise<TestPage> {
  const p = await h.open({ replies: { get_history: { value: history(n) } } });
  await p.page.waitForSelector(".clip");
  return p;
}

/** The active row's box against the list's visible box. */
const geometry = (p: TestPage) =>
  p.page.evaluate(() => {
    const list = document.querySelector(".list")!.getBoundingClientRect();
    const row = document.querySelector(".clip.active")!.getBoundingClientRect();
    const index = Number((document.querySelector(".clip.active") as HTMLElement).dataset.index);
    return { index, top: row.top - list.top, bottom: list.bottom - row.bottom, scrollTop: document.querySelector(".list")!.scrollTop };
  });

describe("a long history", () => {
  test("draws only the rows near the view and counts all of them", async () => {
    const p = await big();
    expect(await p.page.textContent(".count")).toBe("10,000 clips");
    const drawn = await p.page.$$eval(".clip", (e) => e.length);
    expect(drawn).toBeGreaterThan(5);
    expect(drawn).toBeLessThan(80);
    await p.page.close();
  });

  test("the keyboard keeps the active row in view with the least movement", async () => {
    const p = await big();
    for (let i = 0; i < 25; i++) await p.page.keyboard.press("ArrowDown");
    let g = await geometry(p);
    expect(g.index).toBe(25);
    // Scrolled just enough: the row sits on the bottom edge.
    expect(Math.abs(g.bottom)).toBeLessThanOrEqual(1);
    const scrolled = g.scrollTop;
    await p.page.keyboard.press("ArrowUp");
    g = await geometry(p);
    expect(g.scrollTop).toBe(scrolled);
    for (let i = 0; i < 24; i++) await p.page.keyboard.press("ArrowUp");
    g = await geometry(p);
    expect(g.index).toBe(0);
    expect(g.top).toBeGreaterThanOrEqual(0);
    await p.page.close();
  });

  test("scrolling to the end draws the last rows; quick paste still counts from the top", async () => {
    const p = await big();
    await p.page.$eval(".list", (l) => (l.scrollTop = l.scrollHeight));
    await expect.poll(() => p.page.$(".clip[data-index='9999']")).not.toBeNull();
    const last = await p.page.evaluate(() => {
      const list = document.querySelector(".list")!.getBoundingClientRect();
      const row = document.querySelector(".clip[data-index='9999']")!.getBoundingClientRect();
      return row.bottom <= list.bottom + 1 && row.top >= list.top;
    });
    expect(last).toBe(true);
    await p.page.keyboard.press("Control+Digit9");
    await expect.poll(() => p.calls("paste_clip")).toEqual([{ cmd: "paste_clip", args: { id: 8, action: "default" } }]);
    await p.page.close();
  });

  test("hover selects among scrolled rows, and search narrows the whole list", async () => {
    const p = await big();
    await p.page.$eval(".list", (l) => (l.scrollTop = 200_000));
    await expect.poll(() => p.page.$$eval(".clip", (e) => Number((e[0] as HTMLElement).dataset.index))).toBeGreaterThan(1000);
    // The second row that lies wholly in view (rows above and below it are drawn but hidden).
    const index = await p.page.evaluate(() => {
      const list = document.querySelector(".list")!.getBoundingClientRect();
      const rows = [...document.querySelectorAll<HTMLElement>(".clip")].filter((r) => r.getBoundingClientRect().top >= list.top);
      return Number(rows[1].dataset.index);
    });
    const box = (await p.page.locator(`.clip[data-index='${index}']`).boundingBox())!;
    await p.page.mouse.move(box.x + 50, box.y + 10);
    await p.page.mouse.move(box.x + 52, box.y + 12);
    await expect.poll(async () => (await geometry(p)).index).toBe(index);

    await p.page.keyboard.type("entry 9998");
    await expect.poll(() => p.page.$$eval(".clip-title", (e) => e.map((x) => x.textContent))).toEqual(["entry 9998"]);
    expect(await p.page.textContent(".count")).toBe("1 clip");
    await p.page.close();
  });

  test("a replaced list keeps the view drawing the right rows", async () => {
    const p = await big(50);
    await p.page.$eval(".list", (l) => (l.scrollTop = l.scrollHeight));
    await p.emit("clipboard-updated", history(3));
    await expect.poll(() => p.page.$$eval(".clip", (e) => e.length)).toBe(3);
    await p.page.close();
  });
});
