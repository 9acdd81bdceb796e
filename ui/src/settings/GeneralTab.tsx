import { useEffect, useState } from "react";
import { invoke } from "../shell";
import type { Settings } from "../lib/types";
import { SettingGroup, SettingRow } from "./SettingRow";
import { ShortcutRecorder } from "./ShortcutRecorder";
import { Switch } from "./Switch";

const ACCESSIBILITY_POLL_MS = 1500;

export interface TabProps {
  settings: Settings;
  save: (change: Partial<Settings>) => void;
}

export function GeneralTab({ settings, save }: TabProps) {
  // Kept as the core replied; on this platform both are constant and nothing shows them.
  const [, setLimits] = useState<string[]>([]);
  const [, setPastePermission] = useState(true);

  useEffect(() => {
    invoke<string[]>("desktop_limits").then((list) => setLimits(list), () => {});
  }, []);

  useEffect(() => {
    const ask = () => {
      invoke<boolean>("accessibility_status", { prompt: false }).then((ok) => setPastePermission(ok), () => {});
    };
    ask();
    const timer = setInterval(ask, ACCESSIBILITY_POLL_MS);
    window.addEventListener("focus", ask);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", ask);
    };
  }, []);

  return (
    <>
      <SettingGroup>
        <SettingRow label="Open Tessary" description="Shows the clipboard panel from any app.">
          <ShortcutRecorder value={settings.shortcut} onChange={(shortcut) => save({ shortcut })} />
        </SettingRow>
        <SettingRow label="Launch at login" description="Start Tessary automatically when you log in.">
          <Switch label="Launch at login" value={settings.launchAtLogin} onChange={(v) => save({ launchAtLogin: v })} />
        </SettingRow>
      </SettingGroup>
      <SettingGroup>
        <SettingRow label="Paste automatically" description="When off, choosing a clip only copies it.">
          <Switch label="Paste automatically" value={settings.autoPaste} onChange={(v) => save({ autoPaste: v })} />
        </SettingRow>
        <SettingRow label="Show preview" description="Show the full clip beside the list.">
          <Switch label="Show preview" value={settings.showPreview} onChange={(v) => save({ showPreview: v })} />
        </SettingRow>
      </SettingGroup>
    </>
  );
}
