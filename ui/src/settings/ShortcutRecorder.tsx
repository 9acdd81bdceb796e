import { useEffect, useState } from "react";
import { accelerator_from_key, shortcut_key_caps } from "../lib/accelerator";
import { key_press } from "../lib/superKey";

export interface ShortcutRecorderProps {
  value: string;
  onChange: (accelerator: string) => void;
}

export function ShortcutRecorder({ value, onChange }: ShortcutRecorderProps) {
  const [recording, setRecording] = useState(false);

  useEffect(() => {
    if (!recording) return;
    // Capture phase on the window: runs before every other key handler of the page.
    const onKeyDown = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === "Escape") {
        setRecording(false);
        return;
      }
      const accelerator = accelerator_from_key(key_press(e));
      if (accelerator === null) return;
      onChange(accelerator);
      setRecording(false);
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
    };
  }, [recording, onChange]);

  return (
    <button
      type="button"
      className={recording ? "recorder recording" : "recorder"}
      aria-label="Shortcut"
      aria-pressed={recording}
      onClick={() => setRecording((r) => !r)}
      onBlur={() => setRecording(false)}
    >
      {recording ? (
        <span className="recorder-hint">Press shortcut…</span>
      ) : (
        shortcut_key_caps(value).map((cap, i) => <kbd key={i}>{cap}</kbd>)
      )}
    </button>
  );
}
