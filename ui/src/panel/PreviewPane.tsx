import { useEffect, useState } from "react";
import { invoke } from "../shell";
import { CLASS_LABELS, clip_class } from "../lib/classify";
import { looks_like_code, preview_facts, preview_text } from "../lib/clipText";
import { format_age } from "../lib/format";
import { key_labels, key_tooltip } from "../lib/keys";
import type { Clip, PickAction } from "../lib/types";
import { clipImage } from "../images";
import { ClassIcon, Copy, Eye, FileIcon, Padlock, ScanText, Trash } from "../components/icons";
import { ProductMark } from "../components/ProductMark";

export interface PreviewPaneProps {
  clip: Clip | null;
  referenceTime: number;
  shownMasked: boolean;
  autoPaste: boolean;
  onReveal: (id: number) => void;
  onCopyText: (clip: Clip) => void;
  onPick: (clip: Clip, action?: PickAction) => void;
  onDelete: (clip: Clip) => void;
}

interface FullText {
  id: number;
  text: string;
}

export function PreviewPane(props: PreviewPaneProps) {
  const { clip } = props;
  // One whole text at a time, fetched only for a previewed clip whose list copy was cut.
  const [full, setFull] = useState<FullText | null>(null);
  const clipId = clip?.id;
  const truncated = clip?.truncated === true;

  useEffect(() => {
    if (clipId === undefined || !truncated || full?.id === clipId) return;
    invoke<string | null>("get_clip_text", { id: clipId }).then(
      (text) => {
        if (typeof text === "string" && text !== "") setFull({ id: clipId, text });
      },
      () => {},
    );
  }, [clipId, truncated, full]);

  if (!clip) {
    return (
      <aside className="preview placeholder">
        <ProductMark size={40} />
        <span>Pick a clip to preview it</span>
      </aside>
    );
  }

  const cls = clip_class(clip);
  const shownText = full && full.id === clip.id ? full.text : (clip.text ?? "");
  const head = [clip.sourceApp ? `from ${clip.sourceApp}` : "", format_age(clip.copiedAt, props.referenceTime)]
    .filter((s) => s !== "")
    .join(" · ");
  const trimmed = (clip.text ?? "").trim();

  let body;
  if (props.shownMasked) {
    body = (
      <div className="preview-center">
        <span className="secret-badge">
          <Padlock size={18} />
        </span>
        <span className="mono">{clip.masked}</span>
        <button type="button" className="ghost-button" onClick={() => props.onReveal(clip.id)}>
          <Eye size={13} /> Show secret
        </button>
      </div>
    );
  } else if (cls === "image") {
    body = (
      <div className="preview-image">
        <img src={clipImage("full", clip)} alt="" draggable={false} />
      </div>
    );
  } else if (cls === "file") {
    body = (
      <ul className="preview-files">
        {(clip.filePaths ?? []).map((path, i) => (
          <li key={i}>
            <FileIcon size={14} />
            <span>{path}</span>
          </li>
        ))}
      </ul>
    );
  } else if (cls === "color") {
    body = (
      <div className="preview-center">
        <span className="big-swatch" style={{ background: trimmed }} />
        <span className="mono">{trimmed}</span>
      </div>
    );
  } else if (cls === "link") {
    body = (
      <div className="preview-link">
        {clip.linkImage ? <img src={clipImage("link", clip)} alt="" draggable={false} /> : null}
        {clip.linkTitle ? <strong>{clip.linkTitle}</strong> : null}
        <span className="mono">{shownText}</span>
      </div>
    );
  } else {
    body = (
      <pre className={looks_like_code(shownText) ? "preview-text" : "preview-text prose"}>
        {preview_text(shownText)}
      </pre>
    );
  }

  const hasOcr = typeof clip.ocrText === "string";

  return (
    <aside className="preview">
      <div className="preview-head">
        <span className="kind">
          <ClassIcon cls={cls} size={13} />
          {CLASS_LABELS[cls]}
        </span>
        <span className="muted grow">{head}</span>
        <button
          type="button"
          className="icon-button danger"
          title={key_tooltip("Delete", [key_labels.mod, key_labels.remove])}
          onClick={() => props.onDelete(clip)}
        >
          <Trash size={14} />
        </button>
      </div>
      <div className="preview-body">{body}</div>
      {hasOcr && !props.shownMasked ? (
        <div className="ocr">
          <div className="ocr-label">
            <ScanText size={13} /> Text in image
          </div>
          <p>{clip.ocrText}</p>
        </div>
      ) : null}
      <div className="preview-facts">{preview_facts(clip, cls, shownText)}</div>
      <div className="actions">
        <button type="button" className="action primary" onClick={() => props.onPick(clip, "default")}>
          {props.autoPaste ? "Paste" : "Copy"} <kbd>{key_labels.enter}</kbd>
        </button>
        {props.autoPaste ? (
          <button
            type="button"
            className="action"
            title={key_tooltip("Copy only", [key_labels.mod, "C"])}
            onClick={() => props.onPick(clip, "copy")}
          >
            <Copy size={13} /> Copy
          </button>
        ) : null}
        {cls !== "image" && cls !== "file" && clip.rich ? (
          <button
            type="button"
            className="action"
            title={key_tooltip("Without formatting", [key_labels.shift, key_labels.enter])}
            onClick={() => props.onPick(clip, "plain")}
          >
            Plain text
          </button>
        ) : null}
        {hasOcr ? (
          <button type="button" className="action" onClick={() => props.onCopyText(clip)}>
            <ScanText size={13} /> Copy text
          </button>
        ) : null}
      </div>
    </aside>
  );
}
