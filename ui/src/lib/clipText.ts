import { count_label, format_size } from "./format";
import type { Clip, ClipClass } from "./types";

export const PREVIEW_TEXT_LIMIT = 50000;

/** A one-line title: trimmed, line breaks shown as " ↩ ", runs of blanks and tabs as one blank. */
export function clip_title(clip: Clip, shownMasked: boolean): string {
  const source = shownMasked ? (clip.masked ?? "") : (clip.text ?? "");
  return source
    .trim()
    .replace(/(?:\r?\n)+/g, " ↩ ")
    .replace(/[ \t]+/g, " ");
}

// A row shows at most two lines of its title; laying out the rest of a 2,000-character
// text would only cost time. Longer titles are cut well past what two lines can hold.
const ROW_TITLE_LIMIT = 400;

/** The part of a title a row can show; never splits a surrogate pair. */
export function row_title_shown(title: string): string {
  if (title.length <= ROW_TITLE_LIMIT) return title;
  const end = /[\uD800-\uDBFF]/.test(title[ROW_TITLE_LIMIT - 1]) ? ROW_TITLE_LIMIT - 1 : ROW_TITLE_LIMIT;
  return title.slice(0, end);
}

export interface RowText {
  title: string;
  /** Empty when the row has no detail. */
  detail: string;
}

export function row_text(clip: Clip, cls: ClipClass, shownMasked: boolean): RowText {
  if (cls === "image" || cls === "file") {
    const lines = (clip.text ?? "").split("\n");
    const title = lines.length === 1 ? lines[0] : `${lines[0]} + ${lines.length - 1} more`;
    const parts: string[] = [];
    if (clip.width !== null && clip.width !== undefined) parts.push(`${clip.width}×${clip.height}`);
    parts.push(format_size(clip.byteSize));
    return { title, detail: parts.filter((p) => p !== "").join(", ") };
  }
  const title = clip_title(clip, shownMasked);
  if (cls === "link") return { title, detail: clip.linkTitle ?? "" };
  return { title, detail: "" };
}

export function looks_like_code(text: string): boolean {
  return /\n|^\s{2,}|[{};<>=]|\$ |=>/m.test(text.trim());
}

/** The previewed text, cut so the pane never draws more than the limit. */
export function preview_text(text: string): string {
  return text.length > PREVIEW_TEXT_LIMIT ? `${text.slice(0, PREVIEW_TEXT_LIMIT)}…` : text;
}

export function word_count(text: string): number {
  return text
    .trim()
    .split(/\s+/)
    .filter((w) => w !== "").length;
}

export function line_count(text: string): number {
  let n = 1;
  for (let i = text.indexOf("\n"); i !== -1; i = text.indexOf("\n", i + 1)) n++;
  return n;
}

/** The facts line under the preview, counted on the shown text for text-like classes. */
export function preview_facts(clip: Clip, cls: ClipClass, shownText: string, locale?: string): string {
  const parts: string[] = [];
  if (cls === "image") {
    if (clip.width !== null && clip.width !== undefined) parts.push(`${clip.width} × ${clip.height}`);
    parts.push(format_size(clip.byteSize));
  } else if (cls === "file") {
    parts.push(count_label((clip.filePaths ?? []).length, "file", locale));
    parts.push(format_size(clip.byteSize));
  } else {
    parts.push(count_label(shownText.length, "character", locale));
    parts.push(count_label(word_count(shownText), "word", locale));
    parts.push(count_label(line_count(shownText), "line", locale));
  }
  return parts.filter((p) => p !== "").join(" · ");
}
