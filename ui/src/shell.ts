// The page's only door to the native side: the bridge the shell sets up
// (window.__TESSARY__, the "tessary" script message handler, __TESSARY_EVENT__).

interface InjectedInfo {
  label?: string;
  version?: string;
  imageBase?: string;
  /** False where the desktop offers no way to keep a window out of screen capture. */
  contentProtection?: boolean;
  /** The window's own theme; null when it follows the system's colour scheme. */
  theme?: "dark" | "light" | null;
}

interface MessageHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}

type EventHandler = (payload: unknown) => void;

declare global {
  interface Window {
    __TESSARY__?: InjectedInfo;
    __TESSARY_EVENT__?: (event: string, payload: unknown) => void;
    webkit?: { messageHandlers?: { tessary?: MessageHandler } };
  }
}

/** The attribute that marks where pressing and dragging moves the window (the shell's script acts on it). */
export const DRAG_REGION_ATTRIBUTE = "data-tessary-drag-region";

export const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" } as const;

function injected(): InjectedInfo {
  return (typeof window !== "undefined" && window.__TESSARY__) || {};
}

/** The core's error as plain text: an Error's message, anything else as a string. */
function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return String(error);
}

/**
 * Invokes a command. Arguments whose value is undefined are left out, so the
 * core applies its defaults. Rejects with the core's error text.
 */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const clean: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) clean[key] = value;
  }
  const handler = window.webkit?.messageHandlers?.tessary;
  if (!handler) return Promise.reject(`Command ${cmd} not found`);
  let reply: Promise<unknown>;
  try {
    reply = Promise.resolve(handler.postMessage({ cmd, args: clean }));
  } catch (error) {
    return Promise.reject(errorText(error));
  }
  return reply.then(
    (text) => parseReply(text) as T,
    (error: unknown) => Promise.reject(errorText(error)),
  );
}

/** A reply is the core's JSON text; the page parses it (see the shell's bridge). */
function parseReply(text: unknown): unknown {
  if (typeof text !== "string") throw "the reply is not valid JSON";
  try {
    return JSON.parse(text);
  } catch {
    throw "the reply is not valid JSON";
  }
}

const listeners = new Map<string, Set<EventHandler>>();

function deliver(event: string, payload: unknown): void {
  const handlers = listeners.get(event);
  if (!handlers) return;
  for (const handler of [...handlers]) {
    try {
      handler(payload);
    } catch (error) {
      console.error(error);
    }
  }
}

if (typeof window !== "undefined") window.__TESSARY_EVENT__ = deliver;

/** Listens to a named event; resolves to a function that removes the listener. */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const wrapped: EventHandler = (payload) => handler(payload as T);
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  set.add(wrapped);
  return Promise.resolve(() => {
    listeners.get(event)?.delete(wrapped);
  });
}

export function current_window_label(): string {
  return injected().label ?? "";
}

/** The window's own theme ("dark" or "light"), or null when it has none. */
export function current_window_theme(): "dark" | "light" | null {
  const theme = injected().theme;
  return theme === "dark" || theme === "light" ? theme : null;
}

export function close_current_window(): Promise<void> {
  return invoke<void>("plugin:window|close");
}

export function app_version(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

/** Whether the shell can keep the panel out of screen shares and recordings on this desktop. */
export function content_protection_supported(): boolean {
  return injected().contentProtection !== false;
}

/** Root URL of the clipimg scheme as the shell forms it, ending in a slash. */
export function clipimg_base(): string {
  const base = injected().imageBase ?? "clipimg://localhost/";
  return base.endsWith("/") ? base : `${base}/`;
}
