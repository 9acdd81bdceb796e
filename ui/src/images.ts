import { clipimg_base } from "./shell";
import { app_icon_url, clip_image_url, type ClipImageKind } from "./lib/imageUrls";
import type { Clip } from "./lib/types";

// Computed once when the script starts.
const IMAGE_BASE = clipimg_base();

export function clipImage(kind: ClipImageKind, clip: Pick<Clip, "id">): string {
  return clip_image_url(IMAGE_BASE, kind, clip);
}

export function appIcon(bundle: string): string {
  return app_icon_url(IMAGE_BASE, bundle);
}
