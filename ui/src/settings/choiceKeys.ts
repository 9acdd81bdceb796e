/** What one key press asks a choice list to do; every action suppresses the key's default. */
export type ChoiceKeyAction =
  | { type: "open"; active: number }
  | { type: "move"; active: number }
  | { type: "choose"; index: number }
  | { type: "close" };

export interface ChoiceKeyContext {
  open: boolean;
  /** The option under the keyboard while the list is open. */
  active: number;
  /** The option holding the current value. */
  selected: number;
  count: number;
}

/**
 * The keys of a closed and an open choice list, as a native one answers them.
 * Keys held with Ctrl or the Windows key belong to the page (closing the
 * window among them), and Tab moves on: the list closes as it loses focus.
 */
export function choice_key_action(
  press: { key: string; ctrlKey: boolean; metaKey: boolean },
  ctx: ChoiceKeyContext,
): ChoiceKeyAction | null {
  if (press.ctrlKey || press.metaKey || ctx.count === 0) return null;
  const last = ctx.count - 1;
  if (!ctx.open) {
    switch (press.key) {
      case "ArrowDown":
      case "ArrowUp":
      case "Enter":
      case " ":
        return { type: "open", active: ctx.selected };
      case "Home":
        return { type: "open", active: 0 };
      case "End":
        return { type: "open", active: last };
      default:
        return null;
    }
  }
  switch (press.key) {
    case "ArrowDown":
      return { type: "move", active: Math.min(ctx.active + 1, last) };
    case "ArrowUp":
      return { type: "move", active: Math.max(ctx.active - 1, 0) };
    case "Home":
      return { type: "move", active: 0 };
    case "End":
      return { type: "move", active: last };
    case "Enter":
    case " ":
      return { type: "choose", index: ctx.active };
    case "Escape":
      return { type: "close" };
    default:
      return null;
  }
}
