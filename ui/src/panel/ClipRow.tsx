import { memo, type MouseEvent } from "react";
import { clip_class } from "../lib/classify";
import { row_text, row_title_shown } from "../lib/clipText";
import { format_age } from "../lib/format";
import { join_keys, key_labels } from "../lib/keys";
import type { Clip, PickAction } from "../lib/types";
import { clipImage } from "../images";
import { ClassIcon, Eye, EyeOff, Padlock } from "../components/icons";
import { SourceIcon } from "./SourceIcon";

export interface ClipRowProps {
  clip: Clip;
  index: number;
  referenceTime: number;
  active: boolean;
  shownMasked: boolean;
  maskable: boolean;
  onHover: (index: number, e: MouseEvent) => void;
  onPick: (clip: Clip, action?: PickAction) => void;
  onToggleReveal: (id: number) => void;
}

function ClipRowImpl({
  clip,
  index,
  referenceTime,
  active,
  shownMasked,
  maskable,
  onHover,
  onPick,
  onToggleReveal,
}: ClipRowProps) {
  const cls = clip_class(clip);
  const { title, detail } = row_text(clip, cls, shownMasked);
  const thumb = cls === "image" || (cls === "file" && clip.width !== null && clip.width !== undefined);

  let icon;
  if (thumb) {
    icon = <img src={clipImage("thumb", clip)} alt="" draggable={false} />;
  } else if (cls === "color") {
    icon = <span className="swatch" style={{ background: (clip.text ?? "").trim() }} />;
  } else if (maskable) {
    icon = <Padlock size={14} />;
  } else {
    icon = <ClassIcon cls={cls} size={15} />;
  }

  const meta = [clip.sourceApp ?? "", detail, format_age(clip.copiedAt, referenceTime)].filter((s) => s !== "");

  return (
    <div
      className={active ? "clip active" : "clip"}
      data-index={index}
      onMouseMove={(e) => onHover(index, e)}
      onClick={() => onPick(clip, "default")}
    >
      <span className="slot wide">{index < 9 ? join_keys([key_labels.mod, String(index + 1)]) : ""}</span>
      <span className={`clip-icon ${cls}${thumb ? " thumb" : ""}`}>{icon}</span>
      <span className="clip-main">
        <span className={detail === "" ? "clip-title two-lines" : "clip-title"}>{row_title_shown(title)}</span>
        <span className="clip-meta">
          {clip.sourceBundle ? <SourceIcon clip={clip} retry={referenceTime} /> : null}
          <span className="clip-meta-text">{meta.join(" · ")}</span>
        </span>
      </span>
      {maskable ? (
        <button
          type="button"
          className="reveal"
          title={shownMasked ? "Show" : "Hide"}
          tabIndex={-1}
          onClick={(e) => {
            e.stopPropagation();
            onToggleReveal(clip.id);
          }}
        >
          {shownMasked ? <Eye size={14} /> : <EyeOff size={14} />}
        </button>
      ) : null}
    </div>
  );
}

export const ClipRow = memo(ClipRowImpl);
