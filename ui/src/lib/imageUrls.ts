import type { Clip } from "./types";

export type ClipImageKind = "thumb" | "full" | "link";

export function clip_image_url(base: string, kind: ClipImageKind, clip: Pick<Clip, "id">): string {
  return `${base}${kind}/${clip.id}`;
}

export function app_icon_url(base: string, bundle: string): string {
  return `${base}icon/${encodeURIComponent(bundle)}`;
}
