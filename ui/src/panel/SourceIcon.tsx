import { useState } from "react";
import { appIcon } from "../images";
import type { Clip } from "../lib/types";

/** The source application's icon; gone for the life of the row once it fails to load. */
export function SourceIcon({ clip }: { clip: Clip }) {
  const [failed, setFailed] = useState(false);
  if (failed || !clip.sourceBundle) return null;
  return (
    <img
      className="source-icon"
      src={appIcon(clip.sourceBundle)}
      alt=""
      draggable={false}
      onError={() => setFailed(true)}
    />
  );
}
