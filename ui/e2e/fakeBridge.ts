// The fake native side, injected before the page's script: window.__TESSARY__,
// a message handler that records every invocation and answers from a table,
// and window.__bridge for the test to read calls and settle held replies.

export interface Reply {
  value?: unknown;
  error?: string;
  /** Keep the call pending until the test settles it. */
  hold?: boolean;
}

export interface BridgeConfig {
  label: string;
  version: string;
  imageBase: string;
  replies: Record<string, Reply>;
  /** What the shell says about keeping windows out of screen capture; absent: nothing. */
  contentProtection?: boolean;
  /** The window's own theme as the shell gives it; null when it has none. */
  theme: "dark" | "light" | null;
}

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export function installFakeBridge(cfg: BridgeConfig): void {
  const defaults: Record<string, unknown> = {
    get_history: [],
    get_settings: {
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
    },
    accessibility_status: true,
    desktop_limits: [],
    get_clip_text: null,
    "plugin:app|version": cfg.version,
  };
  const pending: { cmd: string; resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  const bridge = {
    calls: [] as { cmd: string; args: Record<string, unknown> }[],
    replies: cfg.replies,
    pending,
    settle(cmd: string, reply: { value?: unknown; error?: string }) {
      const i = pending.findIndex((p) => p.cmd === cmd);
      if (i < 0) throw new Error(`no pending ${cmd}`);
      const [p] = pending.splice(i, 1);
      if (reply.error !== undefined) p.reject(new Error(reply.error));
      else p.resolve(JSON.stringify(reply.value ?? null));
    },
  };
  const w = window as unknown as Record<string, unknown>;
  w.__TESSARY__ = {
    label: cfg.label,
    version: cfg.version,
    imageBase: cfg.imageBase,
    contentProtection: cfg.contentProtection,
    theme: cfg.theme,
  };
  w.__bridge = bridge;
  w.webkit = {
    messageHandlers: {
      tessary: {
        postMessage(msg: { cmd: string; args: Record<string, unknown> }) {
          bridge.calls.push(JSON.parse(JSON.stringify(msg)));
          const r = bridge.replies[msg.cmd];
          if (r?.hold) return new Promise((resolve, reject) => pending.push({ cmd: msg.cmd, resolve, reject }));
          if (r?.error !== undefined) return Promise.reject(new Error(r.error));
          // Replies are JSON text, as the shell sends them.
          if (r && "value" in r) return Promise.resolve(JSON.stringify(r.value ?? null));
          if (msg.cmd === "update_settings") return Promise.resolve(JSON.stringify(msg.args.settings));
          return Promise.resolve(JSON.stringify(msg.cmd in defaults ? defaults[msg.cmd] : null));
        },
      },
    },
  };
}
