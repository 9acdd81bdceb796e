import { useEffect, useState } from "react";
import { content_protection_supported, invoke } from "../shell";
import { format_number } from "../lib/format";
import type { Settings } from "../lib/types";
import type { TabProps } from "./GeneralTab";
import { ChoiceList } from "./ChoiceList";
import { SettingGroup, SettingRow } from "./SettingRow";
import { Switch } from "./Switch";
import { history_size_choices } from "./tabs";

const CLEAR_WINDOW_MS = 4000;

interface SwitchRow {
  key: keyof Settings & ("captureImages" | "copyScreenshots" | "recognizeText" | "linkPreviews" | "maskSensitive" | "showInScreenSharing");
  label: string;
  description: string;
  /** Shown, with the switch disabled, where the setting cannot take effect. */
  unsupported?: () => string | undefined;
}

const CAPTURE_ROWS: SwitchRow[] = [
  { key: "captureImages", label: "Save images", description: "Keep copied images in history." },
  {
    key: "copyScreenshots",
    label: "Copy screenshots automatically",
    description: "New screenshots go straight to the clipboard and history.",
  },
  {
    key: "recognizeText",
    label: "Recognize text in images",
    description: "Search images by the text in them and copy it out. Runs on your computer.",
  },
  { key: "linkPreviews", label: "Link previews", description: "Show the page title and image for copied links." },
];

const PRIVACY_ROWS: SwitchRow[] = [
  {
    key: "maskSensitive",
    label: "Hide passwords & API keys",
    description: "Passwords, tokens and card numbers show as dots until you click the eye.",
  },
  {
    key: "showInScreenSharing",
    label: "Show during screen sharing",
    description: "When off, the panel is invisible in screen shares and recordings.",
    unsupported: () =>
      content_protection_supported() ? undefined : "Has no effect on this desktop: it cannot hide windows from capture.",
  },
];

function ClearHistoryButton() {
  const [armed, setArmed] = useState(false);

  useEffect(() => {
    if (!armed) return;
    const timer = setTimeout(() => setArmed(false), CLEAR_WINDOW_MS);
    return () => clearTimeout(timer);
  }, [armed]);

  const onClick = () => {
    if (!armed) {
      setArmed(true);
      return;
    }
    setArmed(false);
    invoke("clear_history").catch(() => {});
  };

  return (
    <button type="button" className={armed ? "button danger" : "button"} onClick={onClick}>
      {armed ? "Click again to clear" : "Clear history…"}
    </button>
  );
}

export function ClipboardTab({ settings, save }: TabProps) {
  const switchRow = (row: SwitchRow) => {
    const note = row.unsupported?.();
    return (
      <SettingRow key={row.key} label={row.label} description={row.description} note={note}>
        <Switch
          label={row.label}
          value={settings[row.key]}
          disabled={note !== undefined}
          onChange={(v) => save({ [row.key]: v })}
        />
      </SettingRow>
    );
  };

  return (
    <>
      <SettingGroup>
        {CAPTURE_ROWS.map(switchRow)}
        <SettingRow label="History size" description="Oldest clips are removed past this limit.">
          <ChoiceList
            label="History size"
            options={history_size_choices(settings.historyLimit).map((n) => ({ value: n, label: `${format_number(n)} clips` }))}
            value={settings.historyLimit}
            onChange={(n) => save({ historyLimit: n })}
          />
        </SettingRow>
      </SettingGroup>
      <SettingGroup>{PRIVACY_ROWS.map(switchRow)}</SettingGroup>
      <SettingGroup>
        <SettingRow label="Clear history" description="Removes every saved clip. This can't be undone.">
          <ClearHistoryButton />
        </SettingRow>
      </SettingGroup>
    </>
  );
}
