import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { clickAt, DEFAULT_SETTINGS, startHarness, type Harness, type TestPage } from "./harness";
import type { Reply } from "./fakeBridge";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const T0 = 1_700_000_000_000;

async function settingsWindow(
  options: { hash?: string; replies?: Record<string, Reply>; clock?: boolean; contentProtection?: boolean } = {},
) {
  const p = await h.open({
    label: "settings",
    hash: options.hash ?? "#settings/general",
    replies: options.replies,
    viewport: { width: 680, height: 600 },
    clockAt: options.clock ? T0 : undefined,
    contentProtection: options.contentProtection,
  });
  return p;
}

const heading = (p: TestPage) => p.page.textContent(".content h1");
const historySize = (p: TestPage) => p.page.getByRole("combobox", { name: "History size" });
const optionTexts = (p: TestPage) => p.page.getByRole("option").allTextContents();
const caps = (p: TestPage) => p.page.$$eval(".recorder kbd", (e) => e.map((x) => x.textContent));
const savedShortcuts = async (p: TestPage) =>
  (await p.calls("update_settings")).map((c) => (c.args.settings as { shortcut: string }).shortcut);

describe("window roles", () => {
  test.each([
    ["settings", ".settings"],
    ["main", ".panel"],
    ["other", ".panel"],
  ])("label %s shows %s and is written on the body", async (label, root) => {
    const p = await h.open({ label });
    expect(await p.page.$(root)).not.toBeNull();
    expect(await p.page.getAttribute("body", "data-window")).toBe(label);
    await p.page.close();
  });

  test("the entry document", async () => {
    const p = await h.open();
    const head = await p.page.evaluate(() => ({
      lang: document.documentElement.lang,
      charset: document.characterSet,
      viewport: document.querySelector("meta[name=viewport]")?.getAttribute("content"),
      title: document.title,
      icon: [document.querySelector("link[rel=icon]")?.getAttribute("href"), document.querySelector("link[rel=icon]")?.getAttribute("type")],
      scripts: [...document.querySelectorAll("script")].map((s) => [s.type, s.getAttribute("src")?.startsWith("/assets/")]),
      sheets: [...document.querySelectorAll("link[rel=stylesheet]")].map((l) => l.getAttribute("href")?.startsWith("/assets/")),
    }));
    expect(head).toEqual({
      lang: "en",
      charset: "UTF-8",
      viewport: "width=device-width, initial-scale=1.0",
      title: "Tessary",
      icon: ["/tessary-mark.svg", "image/svg+xml"],
      scripts: [["module", true]],
      sheets: [true],
    });
    expect((await fetch(`${h.server.origin}/tessary-mark.svg`)).status).toBe(200);
    await p.page.close();
  });
});

describe("tabs", () => {
  test.each([
    ["#settings/clipboard", "Clipboard"],
    ["#settings/general", "General"],
    ["#settings/nothing", "General"],
    ["", "General"],
  ])("address %j opens %s", async (hash, expected) => {
    const p = await settingsWindow({ hash });
    expect(await heading(p)).toBe(expected);
    await p.page.close();
  });

  test("settings-tab switches the open window; the sidebar switches too", async () => {
    const p = await settingsWindow({ hash: "#settings/clipboard" });
    await p.emit("settings-tab", "general");
    await expect.poll(() => heading(p)).toBe("General");
    await p.page.click(".nav-item:has-text('Clipboard')");
    expect(await heading(p)).toBe("Clipboard");
    expect(await p.page.getAttribute(".nav-item.on", "aria-current")).toBe("page");
    await p.page.close();
  });

  test("the foot shows the version, and only the product name when the version cannot be read", async () => {
    const p = await settingsWindow();
    await expect.poll(() => p.page.textContent(".sidebar-foot")).toBe("Tessary 1.2.3");
    await p.page.close();
    const q = await settingsWindow({ replies: { "plugin:app|version": { error: "nope" } } });
    await q.page.waitForSelector(".row-setting");
    expect(await q.page.textContent(".sidebar-foot")).toBe("Tessary ");
    await q.page.close();
  });

  test("no rows until the settings arrive", async () => {
    const p = await settingsWindow({ replies: { get_settings: { hold: true } } });
    expect(await p.page.$(".row-setting")).toBeNull();
    await p.settle("get_settings", { value: DEFAULT_SETTINGS });
    await p.page.waitForSelector(".row-setting");
    await p.page.close();
  });
});

describe("shortcut recorder", () => {
  test("shows the stored shortcut as key caps", async () => {
    const p = await settingsWindow();
    await p.page.waitForSelector(".recorder kbd");
    expect(await caps(p)).toEqual(["Ctrl", "Shift", "V"]);
    await p.page.close();
  });

  test.each([
    ["F9 alone", ["F9"], "F9"],
    ["Ctrl+Shift+V", ["Control+Shift+KeyV"], "Control+Shift+KeyV"],
    ["Win+V", ["Meta+KeyV"], "Super+KeyV"],
    ["Ctrl alone, V alone, then Ctrl+Alt+K", ["Control", "KeyV", "Control+Alt+KeyK"], "Control+Alt+KeyK"],
    ["Win+W while recording", ["Meta+KeyW"], "Super+KeyW"],
    ["Ctrl+Space", ["Control+Space"], "Control+Space"],
  ])("%s", async (_n, presses, saved) => {
    const p = await settingsWindow();
    await p.page.click(".recorder");
    await p.page.waitForSelector(".recorder.recording .recorder-hint:text-is('Press shortcut…')");
    for (const key of presses) await p.page.keyboard.press(key);
    await expect.poll(() => savedShortcuts(p)).toEqual([saved]);
    await p.page.waitForSelector(".recorder:not(.recording)");
    expect(await p.calls("plugin:window|close")).toEqual([]);
    await p.page.close();
  });

  // WebKitGTK on X11: the Windows key arrives as its own press with the value
  // "Super", and metaKey stays false on the keys pressed while it is held.
  async function pressWithSuperAsWebKitGtk(p: TestPage, key: string, code: string) {
    await p.page.evaluate(
      ([key, code]) => {
        const send = (type: string, init: KeyboardEventInit) =>
          (document.activeElement ?? document.body).dispatchEvent(
            new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init }),
          );
        send("keydown", { key: "Super", code: "OSLeft" });
        send("keydown", { key, code });
        send("keyup", { key, code });
        send("keyup", { key: "Super", code: "OSLeft" });
      },
      [key, code],
    );
  }

  test("Win+V as WebKitGTK reports it is recorded as Super+KeyV", async () => {
    const p = await settingsWindow();
    await p.page.click(".recorder");
    await p.page.waitForSelector(".recorder.recording");
    await pressWithSuperAsWebKitGtk(p, "v", "KeyV");
    await expect.poll(() => savedShortcuts(p)).toEqual(["Super+KeyV"]);
    expect(await p.calls("plugin:window|close")).toEqual([]);
    await p.page.close();
  });

  test("Win+W as WebKitGTK reports it closes the window; W after the release does not", async () => {
    const p = await settingsWindow();
    await p.page.waitForSelector(".recorder kbd");
    await pressWithSuperAsWebKitGtk(p, "w", "KeyW");
    await expect.poll(() => p.calls("plugin:window|close")).toHaveLength(1);
    await p.page.keyboard.press("KeyW");
    expect(await p.calls("plugin:window|close")).toHaveLength(1);
    await p.page.close();
  });

  test("Escape and a click elsewhere stop without saving", async () => {
    const p = await settingsWindow();
    await p.page.click(".recorder");
    await p.page.keyboard.press("Control");
    await p.page.keyboard.press("Escape");
    await p.page.waitForSelector(".recorder:not(.recording)");
    await p.page.click(".recorder");
    await p.page.waitForSelector(".recorder.recording");
    await p.page.click(".content h1");
    await p.page.waitForSelector(".recorder:not(.recording)");
    await p.page.keyboard.press("Control+Shift+KeyK");
    expect(await p.calls("update_settings")).toEqual([]);
    await p.page.close();
  });

  test("a refused shortcut shows the core's text and keeps the old keys", async () => {
    const refusal = "That shortcut is already used by another app.";
    const p = await settingsWindow({ replies: { update_settings: { error: refusal } } });
    await p.page.click(".recorder");
    await p.page.keyboard.press("Control+Alt+KeyJ");
    await p.page.waitForSelector(".inline-error");
    expect(await p.page.textContent(".inline-error")).toBe(` ${refusal}`);
    expect(await caps(p)).toEqual(["Ctrl", "Shift", "V"]);
    await p.page.close();
  });

  test("Win+W closes the window when not recording", async () => {
    const p = await settingsWindow();
    await p.page.waitForSelector(".recorder kbd");
    await p.page.keyboard.press("Meta+KeyW");
    await expect.poll(() => p.calls("plugin:window|close")).toHaveLength(1);
    await p.page.close();
  });
});

describe("rows", () => {
  test("a switch saves the opposite value and follows the reply; a failure shows its cause until the next success", async () => {
    const p = await settingsWindow({ replies: { update_settings: { error: "Couldn't change the login item: denied" } } });
    const login = p.page.getByRole("switch", { name: "Launch at login" });
    await login.click();
    await p.page.waitForSelector(".inline-error");
    expect(await p.page.textContent(".inline-error")).toBe(" Couldn't change the login item: denied");
    expect(await login.getAttribute("aria-checked")).toBe("false");
    expect((await p.calls("update_settings"))[0].args).toEqual({ settings: { ...DEFAULT_SETTINGS, launchAtLogin: true } });

    await p.setReply("update_settings", { value: { ...DEFAULT_SETTINGS, showPreview: false } });
    await p.page.getByRole("switch", { name: "Show preview" }).click();
    await p.page.waitForSelector(".inline-error", { state: "detached" });
    expect(await p.page.getByRole("switch", { name: "Show preview" }).getAttribute("aria-checked")).toBe("false");
    await p.page.close();
  });

  test("settings-changed from another window replaces the shown record", async () => {
    const p = await settingsWindow({ hash: "#settings/clipboard" });
    await p.page.waitForSelector(".row-setting");
    await p.emit("settings-changed", { ...DEFAULT_SETTINGS, linkPreviews: true });
    await expect.poll(() => p.page.getByRole("switch", { name: "Link previews" }).getAttribute("aria-checked")).toBe("true");
    await p.page.close();
  });

  test.each([
    [false, true, "Has no effect on this desktop: it cannot hide windows from capture."],
    [true, false, null],
    [undefined, false, null],
  ])("shell reports content protection %s: screen-sharing switch disabled %s, note %j", async (supported, disabled, note) => {
    const p = await settingsWindow({ hash: "#settings/clipboard", contentProtection: supported });
    const sharing = p.page.getByRole("switch", { name: "Show during screen sharing" });
    await sharing.waitFor();
    expect(await sharing.isDisabled()).toBe(disabled);
    const row = p.page.locator(".row-setting", { has: sharing });
    expect(await row.locator(".row-note").count()).toBe(note === null ? 0 : 1);
    if (note !== null) expect(await row.locator(".row-note").textContent()).toBe(note);
    // The other switches work either way; the disabled one sends nothing.
    await sharing.click({ force: true });
    await p.page.getByRole("switch", { name: "Link previews" }).click();
    await expect.poll(async () => (await p.calls("update_settings")).length).toBe(disabled ? 1 : 2);
    const sent = (await p.calls("update_settings")).map((c) => c.args.settings as { showInScreenSharing: boolean });
    expect(sent.some((s) => s.showInScreenSharing)).toBe(!disabled);
    await p.page.close();
  });

  test.each([
    [1000, "1,000 clips", ["200 clips", "500 clips", "1,000 clips", "2,000 clips", "5,000 clips", "10,000 clips"]],
    [300, "300 clips", ["200 clips", "300 clips", "500 clips", "1,000 clips", "2,000 clips", "5,000 clips", "10,000 clips"]],
  ])("history size choices around %i; a click on one saves it", async (limit, shown, expected) => {
    const p = await settingsWindow({
      hash: "#settings/clipboard",
      replies: { get_settings: { value: { ...DEFAULT_SETTINGS, historyLimit: limit } } },
    });
    const box = historySize(p);
    expect(await box.innerText()).toBe(shown);
    await box.click();
    expect(await box.getAttribute("aria-expanded")).toBe("true");
    expect(await optionTexts(p)).toEqual(expected);
    expect(await p.page.getByRole("option", { selected: true }).textContent()).toBe(shown);
    await p.page.getByRole("option", { name: "5,000 clips" }).click();
    await expect.poll(() => p.page.getByRole("listbox").count()).toBe(0);
    await expect.poll(async () => (await p.calls("update_settings")).map((c) => c.args)).toEqual([
      { settings: { ...DEFAULT_SETTINGS, historyLimit: 5000 } },
    ]);
    await expect.poll(() => box.innerText()).toBe("5,000 clips");
    expect(await p.page.evaluate(() => document.activeElement?.getAttribute("role"))).toBe("combobox");
    await p.page.close();
  });

  test("the history size list by keyboard", async () => {
    const p = await settingsWindow({ hash: "#settings/clipboard" });
    const box = historySize(p);
    await box.focus();
    const active = () =>
      p.page.evaluate(() => {
        const id = document.activeElement?.getAttribute("aria-activedescendant");
        return id ? document.getElementById(id)?.textContent : null;
      });
    await p.page.keyboard.press("ArrowDown");
    await expect.poll(active).toBe("1,000 clips");
    for (const [key, expected] of [
      ["ArrowDown", "2,000 clips"],
      ["End", "10,000 clips"],
      ["ArrowDown", "10,000 clips"],
      ["Home", "200 clips"],
      ["ArrowUp", "200 clips"],
      ["ArrowDown", "500 clips"],
    ]) {
      await p.page.keyboard.press(key);
      await expect.poll(active).toBe(expected);
    }
    await p.page.keyboard.press("Escape");
    await expect.poll(() => box.getAttribute("aria-expanded")).toBe("false");
    expect(await p.calls("update_settings")).toEqual([]);

    await p.page.keyboard.press("End");
    await expect.poll(active).toBe("10,000 clips");
    await p.page.keyboard.press("ArrowUp");
    await p.page.keyboard.press("Enter");
    await expect.poll(async () => (await p.calls("update_settings")).map((c) => c.args)).toEqual([
      { settings: { ...DEFAULT_SETTINGS, historyLimit: 5000 } },
    ]);
    await expect.poll(() => box.innerText()).toBe("5,000 clips");
    expect(await box.getAttribute("aria-expanded")).toBe("false");

    await p.page.keyboard.press(" ");
    await expect.poll(active).toBe("5,000 clips");
    await p.page.keyboard.press("ArrowUp");
    await p.page.keyboard.press(" ");
    await expect.poll(async () => (await p.calls("update_settings")).length).toBe(2);
    expect((await p.calls("update_settings"))[1].args).toEqual({ settings: { ...DEFAULT_SETTINGS, historyLimit: 2000 } });
    await p.page.close();
  });

  test("the history size list closes without saving: a click outside, Tab, the value it holds", async () => {
    const p = await settingsWindow({ hash: "#settings/clipboard" });
    const box = historySize(p);
    const expanded = () => box.getAttribute("aria-expanded");
    await box.click();
    await p.page.click(".content h1");
    await expect.poll(expanded).toBe("false");
    await box.click();
    await box.click();
    await expect.poll(expanded).toBe("false");
    await box.click();
    await p.page.keyboard.press("ArrowDown");
    await p.page.keyboard.press("Tab");
    await expect.poll(expanded).toBe("false");
    await box.click();
    await p.page.getByRole("option", { name: "1,000 clips" }).click();
    await expect.poll(expanded).toBe("false");
    expect(await p.calls("update_settings")).toEqual([]);
    expect(await box.innerText()).toBe("1,000 clips");
    await p.page.close();
  });

  test("a refused history size shows the core's text and keeps the old value", async () => {
    const p = await settingsWindow({ hash: "#settings/clipboard", replies: { update_settings: { error: "disk full" } } });
    const box = historySize(p);
    await box.click();
    await p.page.getByRole("option", { name: "200 clips" }).click();
    await p.page.waitForSelector(".inline-error");
    expect(await box.innerText()).toBe("1,000 clips");
    await p.page.close();
  });

  test("Clear history arms for 4 s; twice within them clears", async () => {
    const p = await settingsWindow({ hash: "#settings/clipboard", clock: true });
    await expect.poll(() => p.page.$(".button")).not.toBeNull();
    const label = () => p.page.textContent(".button");
    expect(await label()).toBe("Clear history…");
    await clickAt(p.page, ".button");
    await expect.poll(label).toBe("Click again to clear");
    expect(await p.page.getAttribute(".button", "class")).toBe("button danger");
    await p.page.clock.runFor(4001);
    await expect.poll(label).toBe("Clear history…");
    expect(await p.calls("clear_history")).toEqual([]);
    await clickAt(p.page, ".button");
    await p.page.clock.runFor(3900);
    await clickAt(p.page, ".button");
    await expect.poll(() => p.calls("clear_history")).toHaveLength(1);
    await expect.poll(label).toBe("Clear history…");
    await p.page.close();
  });

  test("the General tab asks desktop_limits once and polls accessibility_status while shown", async () => {
    const p = await settingsWindow({ clock: true });
    await expect.poll(() => p.calls("accessibility_status")).toHaveLength(1);
    await p.page.clock.runFor(3000);
    await expect.poll(() => p.calls("accessibility_status")).toHaveLength(3);
    await clickAt(p.page, ".nav-item:nth-child(2)");
    await expect.poll(() => heading(p)).toBe("Clipboard");
    await p.page.clock.runFor(6000);
    expect(await p.calls("accessibility_status")).toHaveLength(3);
    expect(await p.calls("desktop_limits")).toEqual([{ cmd: "desktop_limits", args: {} }]);
    await p.page.close();
  });
});
