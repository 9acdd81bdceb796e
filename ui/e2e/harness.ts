// Starts the static server and Debian's Chromium once per test file and opens
// the built page with a fake bridge.
import { mkdtemp, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { installFakeBridge, type Call, type Reply } from "./fakeBridge";
import { startServer, type StaticServer } from "./server";
import type { Clip, Settings } from "../src/lib/types";

export const CHROMIUM = "/usr/bin/chromium";

export interface Harness {
  open(options?: OpenOptions): Promise<TestPage>;
  close(): Promise<void>;
  server: StaticServer;
}

export interface OpenOptions {
  label?: string;
  hash?: string;
  replies?: Record<string, Reply>;
  /** Install a paused fake clock at this time before the page loads. */
  clockAt?: number;
  /** The system's colour-scheme preference. */
  colorScheme?: "light" | "dark";
  /** The window's own theme; by default the program's: dark for the settings window, none for the panel. */
  theme?: "dark" | "light" | null;
  viewport?: { width: number; height: number };
  contentProtection?: boolean;
}

export interface TestPage {
  page: Page;
  calls(cmd?: string): Promise<Call[]>;
  emit(event: string, payload: unknown): Promise<void>;
  settle(cmd: string, reply: { value?: unknown; error?: string }): Promise<void>;
  setReply(cmd: string, reply: Reply): Promise<void>;
}

export async function startHarness(): Promise<Harness> {
  const dist = resolve(import.meta.dirname, "../dist/index.html");
  if (!existsSync(dist)) throw new Error("ui/dist is missing: run `npm run build` first");
  const server = await startServer();
  const profile = await mkdtemp(join(tmpdir(), "tessary-page-e2e-"));
  const context: BrowserContext = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      // Nothing but the loopback server is ever looked up.
      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
    ],
    viewport: { width: 820, height: 540 },
    locale: "en-US",
  });

  return {
    server,
    async open(options: OpenOptions = {}) {
      const page = await context.newPage();
      await page.setViewportSize(options.viewport ?? { width: 820, height: 540 });
      await page.emulateMedia({ colorScheme: options.colorScheme ?? "light" });
      if (options.clockAt !== undefined) {
        // Start a minute early so the pause below always lies ahead, however slow the machine.
        await page.clock.install({ time: options.clockAt - 60_000 });
        await page.clock.pauseAt(options.clockAt);
      }
      await page.addInitScript(installFakeBridge, {
        label: options.label ?? "main",
        version: "1.2.3",
        imageBase: server.imageBase,
        replies: options.replies ?? {},
        contentProtection: options.contentProtection,
        theme: options.theme !== undefined ? options.theme : options.label === "settings" ? "dark" : null,
      });
      await page.goto(`${server.origin}/index.html${options.hash ?? ""}`);
      await page.waitForSelector(options.label === "settings" ? ".settings" : ".panel");
      return {
        page,
        calls: (cmd?: string) =>
          page.evaluate(
            (c) => {
              const all = (window as unknown as { __bridge: { calls: Call[] } }).__bridge.calls;
              return c === undefined ? all : all.filter((x) => x.cmd === c);
            },
            cmd,
          ),
        emit: (event, payload) =>
          page.evaluate(
            ([e, p]) => (window as unknown as { __TESSARY_EVENT__: (e: string, p: unknown) => void }).__TESSARY_EVENT__(e as string, p),
            [event, payload] as const,
          ),
        settle: (cmd, reply) =>
          page.evaluate(
            ([c, r]) => (window as unknown as { __bridge: { settle(c: string, r: unknown): void } }).__bridge.settle(c as string, r),
            [cmd, reply] as const,
          ),
        setReply: (cmd, reply) =>
          page.evaluate(
            ([c, r]) => {
              (window as unknown as { __bridge: { replies: Record<string, unknown> } }).__bridge.replies[c as string] = r;
            },
            [cmd, reply] as const,
          ),
      };
    },
    async close() {
      await context.close();
      await server.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/**
 * A real mouse click at the element's centre. Unlike locator clicks it does
 * not wait for animation frames, which a paused fake clock never delivers.
 */
export async function clickAt(page: Page, selector: string): Promise<void> {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} is not visible`);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

export const DEFAULT_SETTINGS: Settings = {
  shortcut: "CommandOrControl+Shift+V",
  launchAtLogin: false,
  autoPaste: true,
  captureImages: true,
  showPreview: true,
  historyLimit: 1000,
  copyScreenshots: false,
  linkPreviews: false,
  recognizeText: true,
  maskSensitive: true,
  showInScreenSharing: false,
};

export function clip(over: Partial<Clip> & { id: number }): Clip {
  return {
    kind: "text",
    text: `clip ${over.id}`,
    truncated: false,
    rich: false,
    width: null,
    height: null,
    byteSize: null,
    filePaths: [],
    sourceApp: null,
    sourceBundle: null,
    copiedAt: 1_700_000_000_000 - over.id * 60_000,
    masked: null,
    linkTitle: null,
    linkImage: false,
    ocrText: null,
    ...over,
  };
}

/** n plain text clips, ids 0..n-1, newest first. */
export function textClips(n: number): Clip[] {
  return Array.from({ length: n }, (_, i) => clip({ id: i, text: `clip number ${i}` }));
}
