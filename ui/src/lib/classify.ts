import type { Clip, ClipClass } from "./types";

const LINK = /^https?:\/\/\S+$/i;
const EMAIL = /^[^\s@]+@[^\s@]+\.[a-z]{2,}$/i;
const COLOR =
  /^(#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})|(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch|color)\([^()]*\))$/i;

export type ColorTest = (value: string) => boolean;

/** Asks the web view's style engine whether a value is a valid colour. */
export function styleEngineAcceptsColor(value: string): boolean {
  return typeof CSS !== "undefined" && typeof CSS.supports === "function" && CSS.supports("color", value);
}

export const CLASS_LABELS: Record<ClipClass, string> = {
  text: "Text",
  rich: "Rich text",
  image: "Image",
  file: "File",
  link: "Link",
  email: "Email",
  color: "Color",
};

export function classify_clip(clip: Clip, acceptsColor: ColorTest = styleEngineAcceptsColor): ClipClass {
  if (clip.kind === "image") return "image";
  if (clip.kind === "file") return "file";
  const t = (clip.text ?? "").trim();
  if (LINK.test(t)) return "link";
  if (EMAIL.test(t)) return "email";
  if (COLOR.test(t) && acceptsColor(t)) return "color";
  if (clip.rich) return "rich";
  return "text";
}

// A clip record never changes once received (a new list brings new objects),
// so its class can be kept beside it; filtering 10,000 clips then costs no regex work.
const classCache = new WeakMap<Clip, ClipClass>();

export function clip_class(clip: Clip): ClipClass {
  let cls = classCache.get(clip);
  if (cls === undefined) {
    cls = classify_clip(clip);
    classCache.set(clip, cls);
  }
  return cls;
}
