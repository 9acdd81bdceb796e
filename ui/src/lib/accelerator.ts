// Turning a key press into the accelerator text the core registers, and an
// accelerator text back into key caps.

export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const LONE_MODIFIERS = new Set(["Meta", "Control", "Alt", "Shift"]);

export function accelerator_from_key(e: KeyPress): string | null {
  if (LONE_MODIFIERS.has(e.key)) return null;
  const mods: string[] = [];
  if (e.metaKey) mods.push("Super");
  if (e.ctrlKey) mods.push("Control");
  if (e.altKey) mods.push("Alt");
  if (e.shiftKey) mods.push("Shift");
  if (mods.length === 0 && !/^F\d+$/.test(e.code)) return null;
  return [...mods, e.code].join("+");
}

const MODIFIER_CAPS = new Map<string, string>(Object.entries({
  super: "Win",
  cmd: "Win",
  command: "Win",
  commandorcontrol: "Ctrl",
  cmdorctrl: "Ctrl",
  control: "Ctrl",
  ctrl: "Ctrl",
  alt: "Alt",
  option: "Alt",
  shift: "Shift",
}));

const MODIFIER_ORDER = ["Ctrl", "Alt", "Shift", "Win"];

const NAMED_KEYS = new Map<string, string>(Object.entries({
  space: "Space",
  enter: "Enter",
  backspace: "Backspace",
  tab: "Tab",
  arrowup: "↑",
  arrowdown: "↓",
  arrowleft: "←",
  arrowright: "→",
  backquote: "`",
  minus: "-",
  equal: "=",
  comma: ",",
  period: ".",
  slash: "/",
  semicolon: ";",
  quote: "'",
  bracketleft: "[",
  bracketright: "]",
  backslash: "\\",
}));

export function shortcut_key_caps(accelerator: string): string[] {
  const mods: string[] = [];
  let key: string | null = null;
  for (const piece of accelerator.split("+")) {
    const cap = MODIFIER_CAPS.get(piece.toLowerCase());
    if (cap) mods.push(cap);
    else if (piece !== "") key = piece;
  }
  // Array.prototype.sort is stable, so equal caps keep their places.
  mods.sort((a, b) => MODIFIER_ORDER.indexOf(a) - MODIFIER_ORDER.indexOf(b));
  if (key === null) return mods;
  const rest = key.replace(/^(Key|Digit|Numpad)/, "");
  return [...mods, NAMED_KEYS.get(rest.toLowerCase()) ?? rest.toUpperCase()];
}
