import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { clip, DEFAULT_SETTINGS, startHarness, type Harness, type TestPage } from "./harness";
import type { Reply } from "./fakeBridge";
import type { Clip } from "../src/lib/types";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

async function panel(clips: Clip[], replies: Record<string, Reply> = {}): Promise<TestPage> {
  const p = await h.open({ replies: { get_history: { value: clips }, ...replies } });
  if (clips.length > 0) await p.page.waitForSelector(".clip");
  return p;
}

const text = (p: TestPage, sel: string) => p.page.textContent(sel);

describe("full text of a cut clip", () => {
  test("shows the cut text and its facts until the whole text arrives, and fetches it once", async () => {
    const cut = "word ".repeat(400); // 2000 characters
    const whole = `${cut}tail\nsecond line`;
    const clips = [clip({ id: 5, text: cut, truncated: true }), clip({ id: 6, text: "other" })];
    const p = await panel(clips, { get_clip_text: { hold: true } });
    await expect.poll(() => p.calls("get_clip_text")).toEqual([{ cmd: "get_clip_text", args: { id: 5 } }]);
    expect(await text(p, ".preview-facts")).toBe("2,000 characters · 400 words · 1 line");
    await p.settle("get_clip_text", { value: whole });
    await expect.poll(() => text(p, ".preview-facts")).toBe(`${whole.length.toLocaleString("en-US")} characters · 403 words · 2 lines`);
    expect(await text(p, ".preview-text")).toBe(whole);
    await p.page.keyboard.press("ArrowDown");
    await p.page.keyboard.press("ArrowUp");
    await expect.poll(() => text(p, ".preview-text")).toBe(whole);
    expect(await p.calls("get_clip_text")).toHaveLength(1);
    await p.page.close();
  });

  test("a failed or empty fetch leaves the cut text", async () => {
    const p = await panel([clip({ id: 5, text: "cut text", truncated: true })], { get_clip_text: { value: "" } });
    await expect.poll(() => p.calls("get_clip_text")).toHaveLength(1);
    expect(await text(p, ".preview-text")).toBe("cut text");
    await p.page.close();
  });

  test("a text of 50,001 units shows its first 50,000 and an ellipsis", async () => {
    const whole = "x".repeat(50_001);
    const p = await panel([clip({ id: 1, text: "x".repeat(2000), truncated: true })], { get_clip_text: { value: whole } });
    await expect.poll(async () => (await text(p, ".preview-text"))?.length).toBe(50_001);
    expect((await text(p, ".preview-text"))!.endsWith("x…")).toBe(true);
    expect(await text(p, ".preview-facts")).toBe("50,001 characters · 1 word · 1 line");
    await p.page.close();
  });
});

describe("preview by class", () => {
  test("code-like text in the monospace face, plain prose in the proportional one", async () => {
    const p = await panel([clip({ id: 1, text: "Just a sentence, nothing more." }), clip({ id: 2, text: "one\ntwo" })]);
    expect(await p.page.getAttribute(".preview-text", "class")).toBe("preview-text prose");
    await p.page.keyboard.press("ArrowDown");
    await expect.poll(() => p.page.getAttribute(".preview-text", "class")).toBe("preview-text");
    await p.page.close();
  });

  test("an image: thumbnail row with its size, full image in the preview", async () => {
    const image = clip({ id: 3, kind: "image", text: "Image (800×600)", width: 800, height: 600, byteSize: 1258291, sourceApp: "GIMP" });
    const p = await panel([image]);
    expect(await text(p, ".clip-title")).toBe("Image (800×600)");
    expect(await text(p, ".clip-meta")).toMatch(/^GIMP · 800×600, 1\.2 MB · \d+d ago$/);
    expect(await p.page.getAttribute(".clip-icon.thumb img", "src")).toBe(`${h.server.imageBase}thumb/3`);
    expect(await p.page.getAttribute(".preview-image img", "src")).toBe(`${h.server.imageBase}full/3`);
    expect(await text(p, ".preview-facts")).toBe("800 × 600 · 1.2 MB");
    expect(await text(p, ".kind")).toBe("Image");
    expect(await p.page.$$eval(".action", (e) => e.map((x) => x.textContent))).toEqual(["Paste Enter", " Copy"]);
    await p.page.close();
  });

  test("three files: first name and + 2 more, every path in the preview", async () => {
    const paths = ["/home/ada/a.txt", "/home/ada/b.txt", "/home/ada/c.txt"];
    const p = await panel([clip({ id: 1, kind: "file", text: paths.join("\n"), filePaths: paths, byteSize: 20480 })]);
    expect(await text(p, ".clip-title")).toBe("/home/ada/a.txt + 2 more");
    expect(await p.page.$$eval(".preview-files li", (e) => e.map((x) => x.textContent))).toEqual(paths);
    expect(await text(p, ".preview-facts")).toBe("3 files · 20 KB");
    await p.page.close();
  });

  test("a colour: swatch in the row, large swatch and text in the preview", async () => {
    const p = await panel([clip({ id: 1, text: " #ff6b2c " })]);
    const swatch = await p.page.$eval(".clip .swatch", (e) => getComputedStyle(e).backgroundColor);
    expect(swatch).toBe("rgb(255, 107, 44)");
    expect(await p.page.$eval(".big-swatch", (e) => getComputedStyle(e).backgroundColor)).toBe("rgb(255, 107, 44)");
    expect(await text(p, ".preview-center .mono")).toBe("#ff6b2c");
    expect(await text(p, ".kind")).toBe("Color");
    await p.page.close();
  });

  test("a link: its image and title over the address, the title as row detail", async () => {
    const link = clip({ id: 4, text: "https://example.com/x", linkTitle: "Example page", linkImage: true });
    const p = await panel([link]);
    expect(await p.page.getAttribute(".preview-link img", "src")).toBe(`${h.server.imageBase}link/4`);
    expect(await text(p, ".preview-link strong")).toBe("Example page");
    expect(await text(p, ".preview-link .mono")).toBe("https://example.com/x");
    expect(await p.page.getAttribute(".clip-title", "class")).toBe("clip-title");
    expect(await text(p, ".clip-meta")).toMatch(/^Example page · /);
    await p.page.close();
  });

  test("Plain text only for rich clips that are not images or files", async () => {
    const p = await panel([
      clip({ id: 1, text: "rich words", rich: true }),
      clip({ id: 2, text: "plain words" }),
      clip({ id: 3, kind: "file", text: "/a", filePaths: ["/a"], rich: true }),
    ]);
    const actions = () => p.page.$$eval(".action", (e) => e.map((x) => x.textContent));
    expect(await actions()).toEqual(["Paste Enter", " Copy", "Plain text"]);
    await p.page.click(".action:text-is('Plain text')");
    await expect.poll(() => p.calls("paste_clip")).toEqual([{ cmd: "paste_clip", args: { id: 1, action: "plain" } }]);
    await p.page.keyboard.press("ArrowDown");
    await expect.poll(actions).toEqual(["Paste Enter", " Copy"]);
    await p.page.keyboard.press("ArrowDown");
    await expect.poll(actions).toEqual(["Paste Enter", " Copy"]);
    await p.page.close();
  });

  test("text in an image: shown, copied, and the core's refusal as a toast", async () => {
    const image = clip({ id: 9, kind: "image", text: "shot.png", width: 10, height: 10, ocrText: "INVOICE 42" });
    const p = await panel([image]);
    expect(await text(p, ".ocr")).toBe(" Text in imageINVOICE 42");
    await p.page.click(".action:has-text('Copy text')");
    await expect.poll(() => p.calls("copy_image_text")).toEqual([{ cmd: "copy_image_text", args: { id: 9 } }]);
    await p.page.waitForSelector(".toast:text-is('Copied text from image')");
    await p.setReply("copy_image_text", { error: "No text was found in this image." });
    await p.page.click(".action:has-text('Copy text')");
    await p.page.waitForSelector(".toast:text-is('No text was found in this image.')");
    await p.page.close();
  });

  test("head, delete button and the preview's facts for text", async () => {
    const p = await panel([clip({ id: 2, text: "hello there", sourceApp: "Firefox" })]);
    expect(await text(p, ".muted.grow")).toMatch(/^from Firefox · /);
    expect(await p.page.getAttribute(".preview-head .icon-button", "title")).toBe("Delete (Ctrl+Del)");
    await p.page.click(".preview-head .icon-button");
    await expect.poll(() => p.calls("delete_clip")).toEqual([{ cmd: "delete_clip", args: { id: 2 } }]);
    expect(await text(p, ".preview-facts")).toBe("11 characters · 2 words · 1 line");
    await p.page.close();
  });
});

describe("preview placement", () => {
  test("without clips the preview invites a pick; with the preview off there is none", async () => {
    const p = await panel([]);
    await p.page.waitForSelector(".preview.placeholder");
    expect(await text(p, ".preview.placeholder")).toBe("Pick a clip to preview it");
    await p.emit("settings-changed", { ...DEFAULT_SETTINGS, showPreview: false });
    await p.page.waitForSelector(".preview", { state: "detached" });
    expect(await p.page.getAttribute(".body", "class")).toBe("body");
    await p.page.close();
  });

  test("the preview column is 330 px and the list takes the rest", async () => {
    const p = await panel([clip({ id: 1 })]);
    const preview = (await p.page.locator(".preview").boundingBox())!;
    const list = (await p.page.locator(".list").boundingBox())!;
    expect(preview.width).toBe(330);
    expect(list.width + preview.width).toBe(820 - 2 - 52);
    await p.page.close();
  });
});

describe("source icons", () => {
  test("the icon URL percent-encodes the bundle key; a failed icon removes itself, a loaded one stays", async () => {
    const clips = [
      clip({ id: 1, sourceApp: "My App", sourceBundle: "my app/x?" }),
      clip({ id: 2, sourceApp: "Good", sourceBundle: "ok app" }),
    ];
    const p = await panel(clips);
    await expect.poll(() => p.page.$$eval(".source-icon", (e) => e.map((x) => x.getAttribute("src")))).toEqual([
      `${h.server.imageBase}icon/ok%20app`,
    ]);
    expect(h.server.requests).toContain("/img/icon/my%20app%2Fx%3F");
    expect(await text(p, ".clip[data-index='0'] .clip-meta")).toMatch(/^My App · /);
    await p.page.close();
  });

  test("an icon written after its row asked for it shows from the next panel show on, not before", async () => {
    const p = await panel([clip({ id: 1, sourceApp: "New App", sourceBundle: "new app" })]);
    const asked = () => h.server.requests.filter((r) => r === "/img/icon/new%20app").length;
    await expect.poll(asked).toBe(1);
    await expect.poll(() => p.page.locator(".source-icon").count()).toBe(0);

    h.server.lateIcons.add("new%20app");
    await p.page.waitForTimeout(500);
    expect(asked()).toBe(1);
    expect(await p.page.locator(".source-icon").count()).toBe(0);

    await p.emit("panel-shown", null);
    await expect
      .poll(() => p.page.$eval(".source-icon", (img) => (img as HTMLImageElement).naturalWidth).catch(() => 0))
      .toBe(16);
    expect(asked()).toBe(2);
    // Once shown it stays, and a later show asks for nothing more.
    await p.emit("panel-shown", null);
    await p.page.waitForTimeout(300);
    expect(await p.page.locator(".source-icon").count()).toBe(1);
    expect(asked()).toBe(2);
    await p.page.close();
  });
});
