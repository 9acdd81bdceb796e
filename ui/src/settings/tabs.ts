export type TabId = "general" | "clipboard";

export const TABS: readonly { id: TabId; label: string }[] = [
  { id: "general", label: "General" },
  { id: "clipboard", label: "Clipboard" },
];

export function is_tab_id(value: unknown): value is TabId {
  return TABS.some((t) => t.id === value);
}

/** The tab named after "#settings/" in the page address; General otherwise. */
export function tab_from_hash(hash: string): TabId {
  const second = hash.split("/")[1];
  return is_tab_id(second) ? second : "general";
}

export const HISTORY_SIZES = [200, 500, 1000, 2000, 5000, 10000];

/** The fixed sizes plus the current one, once each, ascending. */
export function history_size_choices(current: number): number[] {
  return [...new Set([...HISTORY_SIZES, current])].sort((a, b) => a - b);
}
