import { clip_class } from "./classify";
import type { Clip, ClipClass } from "./types";

export type FilterId = "all" | "text" | "rich" | "image" | "file" | "link" | "color";

export interface FilterDef {
  id: FilterId;
  label: string;
}

// Rail order, which is also the order Tab walks.
export const FILTERS: readonly FilterDef[] = [
  { id: "all", label: "All" },
  { id: "text", label: "Text" },
  { id: "rich", label: "Rich text" },
  { id: "image", label: "Images" },
  { id: "file", label: "Files" },
  { id: "link", label: "Links" },
  { id: "color", label: "Colors" },
];

export function filter_label(id: FilterId): string {
  return FILTERS.find((f) => f.id === id)?.label ?? "";
}

/** The filter one place along the rail order, wrapping at both ends. */
export function next_filter(id: FilterId, backwards: boolean): FilterId {
  const i = FILTERS.findIndex((f) => f.id === id);
  const n = FILTERS.length;
  return FILTERS[(i + (backwards ? n - 1 : 1)) % n].id;
}

export function class_matches_filter(cls: ClipClass, clip: Clip, filter: FilterId): boolean {
  switch (filter) {
    case "all":
      return true;
    case "text":
      return cls === "text" || cls === "email";
    case "image":
      return cls === "image" || (cls === "file" && clip.width !== null && clip.width !== undefined);
    default:
      return cls === filter;
  }
}

export function matches_filter(clip: Clip, filter: FilterId): boolean {
  return filter === "all" || class_matches_filter(clip_class(clip), clip, filter);
}

export function normalize_query(query: string): string {
  return query.trim().toLowerCase();
}

// What a query is searched in, lower-cased once per received record.
const haystacks = new WeakMap<Clip, string>();

function searched_fields(clip: Clip): string[] {
  const parts: string[] = [];
  for (const field of [clip.text, clip.linkTitle, clip.ocrText, clip.sourceApp]) {
    if (typeof field === "string") parts.push(field.toLowerCase());
  }
  for (const path of clip.filePaths ?? []) {
    if (typeof path === "string") parts.push(path.toLowerCase());
  }
  return parts;
}

function haystack(clip: Clip): string {
  let h = haystacks.get(clip);
  if (h === undefined) {
    // Joined by line breaks; a query that holds one is matched field by field.
    h = searched_fields(clip).join("\n");
    haystacks.set(clip, h);
  }
  return h;
}

/** Prepares what filtering needs for one clip (its class and search text), so later keys find it ready. */
export function prepare_for_filtering(clip: Clip): void {
  clip_class(clip);
  haystack(clip);
}

/** Does the clip match an already normalized query (trimmed, lower-cased)? */
export function matches_normalized_query(clip: Clip, q: string): boolean {
  if (q === "") return true;
  if (!q.includes("\n")) return haystack(clip).includes(q);
  return searched_fields(clip).some((field) => field.includes(q));
}

export function matches_query(clip: Clip, query: string): boolean {
  return matches_normalized_query(clip, normalize_query(query));
}

export function visible_clips(clips: readonly Clip[], filter: FilterId, query: string): Clip[] {
  const q = normalize_query(query);
  if (filter === "all" && q === "") return clips as Clip[];
  const out: Clip[] = [];
  for (const clip of clips) {
    if (matches_filter(clip, filter) && matches_normalized_query(clip, q)) out.push(clip);
  }
  return out;
}
