import { beforeAll, describe, expect, test } from "vitest";

// shell.ts reads the page's window; give the test one with a recording bridge.
type Posted = { cmd: string; args: Record<string, unknown> };
const posted: Posted[] = [];
let answer: (m: Posted) => Promise<unknown> = () => Promise.resolve("null");
const win = globalThis as unknown as Record<string, unknown>;
win.window = globalThis;
win.webkit = { messageHandlers: { tessary: { postMessage: (m: Posted) => (posted.push(m), answer(m)) } } };
win.__TESSARY__ = { label: "settings", version: "9.9", imageBase: "clipimg://localhost" };

let shell: typeof import("./shell");
beforeAll(async () => {
  shell = await import("./shell");
});

describe("invoke", () => {
  test("leaves out arguments without a value", async () => {
    posted.length = 0;
    await shell.invoke("open_settings", { tab: undefined, keep: null, id: 0 });
    expect(posted).toEqual([{ cmd: "open_settings", args: { keep: null, id: 0 } }]);
  });

  test.each([
    ["an Error", () => Promise.reject(new Error("Couldn't write to the clipboard.")), "Couldn't write to the clipboard."],
    ["a string", () => Promise.reject("clip not found"), "clip not found"],
    ["a thrown Error", () => { throw new Error("boom"); }, "boom"],
  ])("a rejection with %s becomes the core's text", async (_n, reply, text) => {
    answer = reply as typeof answer;
    const error = await shell.invoke("paste_clip", { id: 1 }).then(() => null, (e: unknown) => e);
    expect(String(error)).toBe(text);
    answer = () => Promise.resolve("null");
  });

  test("resolves with the reply the core sent as JSON text", async () => {
    answer = () => Promise.resolve('[{"id":3}]');
    expect(await shell.invoke("get_history")).toEqual([{ id: 3 }]);
    answer = () => Promise.resolve("[{");
    expect(await shell.invoke("get_history").then(() => null, (e: unknown) => e)).toBe("the reply is not valid JSON");
    answer = () => Promise.resolve("null");
  });
});

describe("events", () => {
  test("delivered to each listener until it is removed", async () => {
    const got: unknown[] = [];
    const off = await shell.listen("settings-tab", (p) => got.push(["a", p]));
    const offB = await shell.listen("settings-tab", (p) => got.push(["b", p]));
    (win.__TESSARY_EVENT__ as (e: string, p: unknown) => void)("settings-tab", "clipboard");
    off();
    (win.__TESSARY_EVENT__ as (e: string, p: unknown) => void)("settings-tab", "general");
    (win.__TESSARY_EVENT__ as (e: string, p: unknown) => void)("other", 1);
    offB();
    expect(got).toEqual([
      ["a", "clipboard"],
      ["b", "clipboard"],
      ["b", "general"],
    ]);
  });

  test("a failing listener does not keep the event from the others", async () => {
    const got: unknown[] = [];
    const original = console.error;
    console.error = () => {};
    const offA = await shell.listen("panel-shown", () => {
      throw new Error("bad listener");
    });
    const offB = await shell.listen("panel-shown", (p) => got.push(p));
    (win.__TESSARY_EVENT__ as (e: string, p: unknown) => void)("panel-shown", null);
    console.error = original;
    offA();
    offB();
    expect(got).toEqual([null]);
  });
});

describe("window facts", () => {
  test("label, version and image base from the shell", async () => {
    expect(shell.current_window_label()).toBe("settings");
    expect(shell.clipimg_base()).toBe("clipimg://localhost/");
    posted.length = 0;
    answer = (m) => Promise.resolve(JSON.stringify(m.cmd === "plugin:app|version" ? "9.9" : null));
    expect(await shell.app_version()).toBe("9.9");
    await shell.close_current_window();
    expect(posted.map((p) => p.cmd)).toEqual(["plugin:app|version", "plugin:window|close"]);
    answer = () => Promise.resolve("null");
  });
});

describe("content protection", () => {
  test.each([
    [false, false],
    [true, true],
    [undefined, true],
  ])("the shell's word %s reads as supported %s", (word, expected) => {
    const info = win.__TESSARY__ as Record<string, unknown>;
    info.contentProtection = word;
    expect(shell.content_protection_supported()).toBe(expected);
    delete info.contentProtection;
  });
});
