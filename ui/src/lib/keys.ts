// Key labels as this platform writes them.
export const key_labels = {
  mod: "Ctrl",
  shift: "Shift",
  enter: "Enter",
  tab: "Tab",
  remove: "Del",
  escape: "Esc",
} as const;

export function join_keys(keys: readonly string[]): string {
  return keys.join("+");
}

/** A tooltip that names its keys: "Delete all (Ctrl+Shift+Del)". */
export function key_tooltip(text: string, keys: readonly string[]): string {
  return `${text} (${join_keys(keys)})`;
}
