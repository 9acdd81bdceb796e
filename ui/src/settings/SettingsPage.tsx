import { useCallback, useEffect, useRef, useState } from "react";
import { app_version, close_current_window, invoke, listen } from "../shell";
import { key_press } from "../lib/superKey";
import type { Settings } from "../lib/types";
import { ClipboardIcon, Sliders, Warning } from "../components/icons";
import { ClipboardTab } from "./ClipboardTab";
import { GeneralTab } from "./GeneralTab";
import { TABS, is_tab_id, tab_from_hash, type TabId } from "./tabs";

const TAB_ICONS: Record<TabId, typeof Sliders> = {
  general: Sliders,
  clipboard: ClipboardIcon,
};

export function SettingsPage() {
  const [tab, setTab] = useState<TabId>(() => tab_from_hash(window.location.hash));
  const [settings, setSettings] = useState<Settings | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [version, setVersion] = useState("");
  const settingsRef = useRef(settings);
  settingsRef.current = settings;

  useEffect(() => {
    invoke<Settings>("get_settings").then((s) => setSettings(s), () => {});
    app_version().then((v) => setVersion(v), () => {});
    const unlisteners = [
      // An id that names no tab shows General, as an unknown tab in the address does.
      listen<string>("settings-tab", (id) => setTab(is_tab_id(id) ? id : "general")),
      listen<Settings>("settings-changed", (s) => setSettings(s)),
    ];
    const onKeyDown = (e: KeyboardEvent) => {
      const press = key_press(e);
      if (press.metaKey && press.key === "w") close_current_window().catch(() => {});
    };
    window.addEventListener("keydown", onKeyDown);
    return () => {
      for (const u of unlisteners) u.then((off) => off());
      window.removeEventListener("keydown", onKeyDown);
    };
  }, []);

  const save = useCallback((change: Partial<Settings>) => {
    const current = settingsRef.current;
    if (!current) return;
    invoke<Settings>("update_settings", { settings: { ...current, ...change } }).then(
      (reply) => {
        setSettings(reply);
        setError(null);
      },
      (err: unknown) => setError(String(err)),
    );
  }, []);

  const label = TABS.find((t) => t.id === tab)?.label ?? "";

  return (
    <div className="settings">
      <nav className="sidebar">
        {TABS.map((t) => {
          const Icon = TAB_ICONS[t.id];
          return (
            <button
              key={t.id}
              type="button"
              className={t.id === tab ? "nav-item on" : "nav-item"}
              aria-current={t.id === tab ? "page" : undefined}
              onClick={() => setTab(t.id)}
            >
              <span className="nav-icon">
                <Icon size={15} />
              </span>
              {t.label}
            </button>
          );
        })}
        <div className="sidebar-foot">{`Tessary ${version}`}</div>
      </nav>
      <main className="content">
        <h1>{label}</h1>
        {error !== null ? (
          <div className="inline-error" role="alert">
            <Warning size={14} /> {error}
          </div>
        ) : null}
        {settings ? (
          tab === "general" ? (
            <GeneralTab settings={settings} save={save} />
          ) : (
            <ClipboardTab settings={settings} save={save} />
          )
        ) : null}
      </main>
    </div>
  );
}
