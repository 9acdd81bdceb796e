import { useState } from "react";
import { appIcon } from "../images";
import type { Clip } from "../lib/types";

/**
 * The source application's icon. The icon file of an application seen for
 * the first time is written a moment after its first clip arrives, so an
 * icon that fails to load is gone only until `retry` changes (the panel is
 * shown again): then it is asked for once more.
 */
export function SourceIcon({ clip, retry }: { clip: Clip; retry: number }) {
  const [failedAt, setFailedAt] = useState<number | null>(null);
  if (failedAt === retry || !clip.sourceBundle) return null;
  return (
    <img
      className="source-icon"
      src={appIcon(clip.sourceBundle)}
      alt=""
      draggable={false}
      onError={() => setFailedAt(retry)}
    />
  );
}
