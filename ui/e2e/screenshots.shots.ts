// Writes the README's pictures: the panel light and dark, and the settings
// window, which is dark whatever the system prefers.
import { afterAll, beforeAll, test } from "vitest";
import { resolve } from "node:path";
import { clip, DEFAULT_SETTINGS, startHarness, type Harness } from "./harness";

const OUT = resolve(import.meta.dirname, "../../docs/screenshots");
const NOW = 1_700_000_000_000;
const min = 60_000;

const history = [
  clip({ id: 9, text: "const total = items.reduce((sum, item) => sum + item.price, 0);\nconsole.log(total);", sourceApp: "Code", copiedAt: NOW - 20_000 }),
  clip({ id: 8, text: "https://developer.mozilla.org/en-US/docs/Web/API/Clipboard_API", linkTitle: "Clipboard API - Web APIs | MDN", sourceApp: "Firefox", copiedAt: NOW - 3 * min }),
  clip({ id: 7, kind: "image", text: "Image (1280×800)", width: 1280, height: 800, byteSize: 1_342_177, sourceApp: "Screenshot", copiedAt: NOW - 9 * min }),
  clip({ id: 6, text: "#ff6b2c", sourceApp: "Figma", copiedAt: NOW - 14 * min }),
  clip({ id: 5, text: "GITHUB_TOKEN=ghp_9fJ2kLm0QzX8vB7nR4tY1wE6uI3oP5aS", masked: "GITHUB_TOKEN=••••••••••••••••••••••••••••••••••••••••", sourceApp: "Terminal", copiedAt: NOW - 42 * min }),
  clip({ id: 4, kind: "file", text: "/home/ada/Documents/quarterly-report.pdf\n/home/ada/Documents/figures.xlsx", filePaths: ["/home/ada/Documents/quarterly-report.pdf", "/home/ada/Documents/figures.xlsx"], byteSize: 2_411_724, sourceApp: "Files", copiedAt: NOW - 2 * 60 * min }),
  clip({ id: 3, text: "Thanks for the review! I've addressed the comments on the parser and added tests for the empty-input case.", sourceApp: "Slack", copiedAt: NOW - 5 * 60 * min }),
  clip({ id: 2, text: "ada@example.org", sourceApp: "Mail", copiedAt: NOW - 26 * 60 * min }),
  clip({ id: 1, text: "Meeting notes", rich: true, sourceApp: "Writer", copiedAt: NOW - 3 * 24 * 60 * min }),
];

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

for (const scheme of ["light", "dark"] as const) {
  test(`panel ${scheme}`, async () => {
    const p = await h.open({ replies: { get_history: { value: history } }, colorScheme: scheme, clockAt: NOW });
    await p.page.waitForSelector(".clip");
    await p.page.screenshot({ path: `${OUT}/panel-${scheme}.png`, omitBackground: true });
    await p.page.close();
  });
}

test("settings", async () => {
  const p = await h.open({
    label: "settings",
    hash: "#settings/clipboard",
    viewport: { width: 680, height: 600 },
    replies: { get_settings: { value: { ...DEFAULT_SETTINGS, linkPreviews: true } } },
  });
  await p.page.waitForSelector(".row-setting");
  await p.page.waitForFunction(() => document.querySelector(".sidebar-foot")?.textContent !== "Tessary ");
  await p.page.screenshot({ path: `${OUT}/settings.png` });
  await p.page.close();
});
