// Figures for the panel with large histories, in Chromium with the production
// build. Prints medians and asserts nothing. Run with `npm run bench`.
//
// Each figure is the time from the trigger until the changed list is laid
// out (script, render, style and layout), as the median and the best of the
// runs: on a loaded machine the renderer waits for a core, which the best run
// mostly escapes.
import { afterAll, beforeAll, test } from "vitest";
import { startHarness, type Harness, type TestPage } from "../e2e/harness";

const RUNS = 7;

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

type Figure = number;

const median = (xs: number[]): number => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Builds n clips in the page: mostly short texts, one in ten 2,000 characters, some images, links, rich and masked. */
const MAKE_CLIPS = `(n, seed) => {
  const words = ["alpha", "report", "meeting", "clipboard", "function", "return", "const", "value", "docs", "Ärger", "café"];
  const out = [];
  for (let i = 0; i < n; i++) {
    const r = (i * 2654435761 + seed * 40503) >>> 0;
    const len = r % 10 === 0 ? 2000 : 20 + (r % 180);
    let text = "v" + seed + " ";
    for (let k = 0; text.length < len; k++) text += words[(r + k * 7) % words.length] + (k % 9 === 8 ? "\\n" : " ");
    text = text.slice(0, len);
    const image = r % 23 === 0;
    out.push({
      id: i, kind: image ? "image" : "text",
      text: image ? "Image (640×480)" : r % 17 === 0 ? "https://example.com/" + seed + "/" + i : text,
      truncated: !image && len === 2000, rich: r % 5 === 0, width: image ? 640 : null, height: image ? 480 : null,
      byteSize: image ? 123456 : null, filePaths: [], sourceApp: ["Firefox", "Terminal", "Code"][r % 3], sourceBundle: null,
      copiedAt: 1700000000000 - i * 1000, masked: r % 29 === 0 ? "token=••••••" : null,
      linkTitle: null, linkImage: false, ocrText: null,
    });
  }
  return out;
}`;

/** Arms a wait for the next change under #root; it resolves with the time the change was laid out. */
const ARM_WAIT = `() => {
  window.__changed = new Promise((resolve) => {
    // A trigger that changes nothing on screen gives NaN after a second and is left out.
    const timer = setTimeout(() => { obs.disconnect(); resolve(NaN); }, 1000);
    const obs = new MutationObserver(() => {
      obs.disconnect();
      clearTimeout(timer);
      document.body.offsetHeight;
      resolve(performance.now());
    });
    obs.observe(document.getElementById("root"), { childList: true, subtree: true, characterData: true });
  });
}`;

/** Hands `clips` (already built in the page) to a trigger and waits for the list to change. */
async function triggered(p: TestPage, trigger: string): Promise<Figure> {
  await p.page.evaluate(`(${ARM_WAIT})()`);
  return p.page.evaluate(`(async () => { const t0 = performance.now(); ${trigger}; return (await window.__changed) - t0; })()`);
}

async function firstRender(n: number): Promise<Figure> {
  const p = await h.open({ replies: { get_history: { hold: true } } });
  await p.page.evaluate(`window.__next = (${MAKE_CLIPS})(${n}, 1)`);
  const f = await triggered(p, `window.__bridge.settle("get_history", { value: window.__next })`);
  await p.page.close();
  return f;
}

async function keystroke(p: TestPage, key: string): Promise<Figure> {
  await p.page.evaluate(`(${ARM_WAIT})()`);
  await p.page.evaluate(() => {
    const w = window as unknown as { __down?: number };
    window.addEventListener("keydown", () => (w.__down = performance.now()), { capture: true, once: true });
  });
  await p.page.keyboard.press(key);
  return p.page.evaluate(async () => {
    const w = window as unknown as { __changed: Promise<number>; __down: number };
    return (await w.__changed) - w.__down;
  });
}

function summary(label: string, figures: Figure[], rows: string[][]) {
  const kept = figures.filter((f) => !Number.isNaN(f));
  rows.push([label, `${median(kept).toFixed(1)} ms`, `${Math.min(...kept).toFixed(1)} ms`, String(kept.length)]);
}

test("panel with large histories", async () => {
  const rows: string[][] = [["", "median", "best", "runs"]];

  for (const n of [1000, 10000]) {
    const figures: Figure[] = [];
    for (let i = 0; i < RUNS; i++) figures.push(await firstRender(n));
    summary(`first render of ${n.toLocaleString("en-US")} clips (get_history reply to rows laid out)`, figures, rows);
  }

  const p = await h.open({ replies: { get_history: { hold: true } } });
  await p.settle("get_history", { value: [] });
  const updates: Figure[] = [];
  for (let i = 0; i < RUNS; i++) {
    await p.page.evaluate(`window.__next = (${MAKE_CLIPS})(10000, ${i + 10})`);
    updates.push(await triggered(p, `window.__TESSARY_EVENT__("clipboard-updated", window.__next)`));
  }
  summary("clipboard-updated replacing 10,000 clips", updates, rows);

  // The first key after a new list also lower-cases every clip's searchable text once.
  const firsts: Figure[] = [];
  const further: Figure[] = [];
  for (let i = 0; i < 3; i++) {
    await p.page.evaluate(`window.__next = (${MAKE_CLIPS})(10000, ${i + 50})`);
    await triggered(p, `window.__TESSARY_EVENT__("clipboard-updated", window.__next)`);
    firsts.push(await keystroke(p, "r"));
    for (const key of ["e", "p", "o", "Backspace", "Backspace", "Backspace", "Backspace", "m", "e", "e"]) {
      further.push(await keystroke(p, key));
    }
    for (const _ of [1, 2, 3, 4]) await p.page.keyboard.press("Backspace");
  }
  summary("keystroke in the search, first after a new 10,000-clip list", firsts, rows);
  summary("keystroke in the search, further keys, 10,000 clips", further, rows);
  await p.page.close();

  const w0 = Math.max(...rows.map((r) => r[0].length));
  console.log("\nTessary panel benchmark (Chromium, production build)");
  for (const [a, b, c, d] of rows) console.log(`  ${a.padEnd(w0)}  ${b.padStart(9)}  ${c.padStart(9)}  ${d.padStart(4)}`);
});
