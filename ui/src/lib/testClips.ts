import type { Clip } from "./types";

/** A clip record as the core sends it, with the given fields put over plain defaults. */
export function makeClip(over: Partial<Clip> = {}): Clip {
  return {
    id: 1,
    kind: "text",
    text: "",
    truncated: false,
    rich: false,
    width: null,
    height: null,
    byteSize: null,
    filePaths: [],
    sourceApp: null,
    sourceBundle: null,
    copiedAt: 0,
    masked: null,
    linkTitle: null,
    linkImage: false,
    ocrText: null,
    ...over,
  };
}
