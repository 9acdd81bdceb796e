// The colour scheme of each view: the panel follows the system's preference,
// also when it changes while the panel is open; the settings window keeps
// its window's dark theme whatever the system prefers.
import { afterAll, beforeAll, expect, test } from "vitest";
import { startHarness, type Harness, type TestPage } from "./harness";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

type Scheme = "light" | "dark";

// --band behind the rail and the sidebar, --text, and the scheme form controls and scroll bars use.
const LOOK: Record<Scheme, { band: string; text: string; scheme: string }> = {
  light: { band: "rgb(244, 241, 236)", text: "rgb(17, 17, 17)", scheme: "light" },
  dark: { band: "rgb(36, 33, 30)", text: "rgb(245, 242, 238)", scheme: "dark" },
};

const VIEWS = {
  panel: { label: "main", band: ".rail", viewport: { width: 820, height: 540 } },
  settings: { label: "settings", band: ".sidebar", viewport: { width: 680, height: 600 } },
} as const;
type View = keyof typeof VIEWS;

function open(view: View, system: Scheme) {
  const v = VIEWS[view];
  return h.open({ label: v.label, colorScheme: system, viewport: v.viewport });
}

function look(p: TestPage, view: View) {
  return p.page.$eval(VIEWS[view].band, (e) => ({
    band: getComputedStyle(e).backgroundColor,
    text: getComputedStyle(e).color,
    scheme: getComputedStyle(document.documentElement).colorScheme,
  }));
}

test.each([
  ["panel", "light", "light"],
  ["panel", "dark", "dark"],
  ["settings", "light", "dark"],
  ["settings", "dark", "dark"],
] as const)("%s on a %s system draws %s", async (view, system, drawn) => {
  const p = await open(view, system);
  expect(await look(p, view)).toEqual(LOOK[drawn]);
  if (view === "settings") {
    expect(await p.page.$eval("body", (b) => getComputedStyle(b).backgroundColor)).toBe("rgb(24, 22, 20)");
  }
  await p.page.close();
});

test.each([
  ["panel", "light", "dark", "dark"],
  ["panel", "dark", "light", "light"],
  ["settings", "light", "dark", "dark"],
  ["settings", "dark", "light", "dark"],
] as const)("%s open while the system turns from %s to %s draws %s", async (view, before, after, drawn) => {
  const p = await open(view, before);
  await p.page.emulateMedia({ colorScheme: after });
  await expect.poll(() => look(p, view)).toEqual(LOOK[drawn]);
  await p.page.close();
});

test("a window with a light theme of its own stays light on a dark system", async () => {
  const p = await h.open({ label: "main", colorScheme: "dark", theme: "light" });
  expect(await look(p, "panel")).toEqual(LOOK.light);
  await p.page.close();
});

// A native list would open as a GTK menu in the desktop's theme, whatever the page draws.
test("the settings window's history size list opens dark on a light system", async () => {
  const p = await h.open({ label: "settings", hash: "#settings/clipboard", colorScheme: "light", viewport: VIEWS.settings.viewport });
  await p.page.getByRole("combobox", { name: "History size" }).click();
  const list = p.page.getByRole("listbox", { name: "History size" });
  const colours = (e: Element) => ({ background: getComputedStyle(e).backgroundColor, text: getComputedStyle(e).color });
  expect(await list.evaluate(colours)).toEqual({ background: "rgb(28, 26, 24)", text: "rgb(245, 242, 238)" });
  expect(await p.page.getByRole("option", { name: "500 clips" }).evaluate(colours)).toEqual({
    background: "rgba(0, 0, 0, 0)",
    text: LOOK.dark.text,
  });
  await p.page.close();
});
