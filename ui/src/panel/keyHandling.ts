import { next_filter, type FilterId } from "../lib/filters";

/** What one key press asks the panel to do; every action suppresses the key's default. */
export type PanelKeyAction =
  | { type: "close-menu" }
  | { type: "pick-slot"; slot: number }
  | { type: "open-settings" }
  | { type: "toggle-pin" }
  | { type: "copy-active" }
  | { type: "delete-all-step" }
  | { type: "delete-active" }
  | { type: "select"; index: number }
  | { type: "filter"; filter: FilterId }
  | { type: "pick-active"; plain: boolean }
  | { type: "hide" }
  | { type: "type"; char: string };

export interface PanelKeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  isComposing: boolean;
}

export interface PanelKeyContext {
  menuOpen: boolean;
  activeIndex: number;
  visibleCount: number;
  hasActive: boolean;
  query: string;
  filter: FilterId;
  textSelected: boolean;
  searchFocused: boolean;
}

const SLOT_KEY = /^(?:Digit|Numpad)([1-9])$/;

// WebKitGTK names Shift+Tab (X's ISO_Left_Tab) "Unidentified"; its code
// still says which key it was.
function key_of(e: PanelKeyPress): string {
  return e.key === "Unidentified" && e.code === "Tab" ? "Tab" : e.key;
}

export function panel_key_action(e: PanelKeyPress, ctx: PanelKeyContext): PanelKeyAction | null {
  if (e.isComposing) return null;
  if (e.key === "Escape" && ctx.menuOpen) return { type: "close-menu" };

  const mod = e.ctrlKey && !e.metaKey;
  const slot = SLOT_KEY.exec(e.code);
  if (slot && mod && !e.altKey) return { type: "pick-slot", slot: Number(slot[1]) - 1 };

  if (mod) {
    switch (e.key.toLowerCase()) {
      case ",":
        return { type: "open-settings" };
      case "p":
        return { type: "toggle-pin" };
      case "c":
        return ctx.textSelected ? null : { type: "copy-active" };
      case "delete":
        if (e.shiftKey) return { type: "delete-all-step" };
        return ctx.hasActive ? { type: "delete-active" } : null;
      default:
        return null;
    }
  }

  switch (key_of(e)) {
    case "ArrowDown":
      return { type: "select", index: Math.min(ctx.activeIndex + 1, Math.max(ctx.visibleCount - 1, 0)) };
    case "ArrowUp":
      return { type: "select", index: Math.max(ctx.activeIndex - 1, 0) };
    case "Tab":
      return { type: "filter", filter: next_filter(ctx.filter, e.shiftKey) };
    case "Backspace":
      return ctx.query === "" && ctx.filter !== "all" ? { type: "filter", filter: "all" } : null;
    case "Enter":
      return { type: "pick-active", plain: e.shiftKey };
    case "Escape":
      return { type: "hide" };
  }
  if (e.key.length === 1 && !e.ctrlKey && !e.altKey && !ctx.searchFocused) return { type: "type", char: e.key };
  return null;
}

/** Is text selected, in the focused text input or in the document? */
export function has_text_selection(doc: Document = document): boolean {
  const el = doc.activeElement;
  if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) {
    try {
      if (el.selectionStart !== null) return el.selectionStart !== el.selectionEnd;
    } catch {
      // Inputs without a text selection (checkbox, ...) fall through to the document.
    }
  }
  const sel = doc.getSelection();
  return sel !== null && sel.toString() !== "";
}
