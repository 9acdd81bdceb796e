// WebKitGTK on X11 reports the Super (Windows) key only through its own
// presses: its value is "Super" and metaKey stays false on every key pressed
// while it is held. The page follows those presses instead, so that
// "Windows key held" means the same in every key handler.

const SUPER_VALUES = new Set(["Meta", "Super", "OS", "Hyper"]);

export interface ModifiedKey {
  key: string;
  metaKey: boolean;
}

export class SuperKeyState {
  private held = false;

  /** Follows one key event (keydown or keyup) of the window. */
  observe(type: string, key: string): void {
    if (!SUPER_VALUES.has(key)) return;
    if (type === "keydown") this.held = true;
    else if (type === "keyup") this.held = false;
  }

  /** Its release may happen in another window. */
  forget(): void {
    this.held = false;
  }

  /** The press as the handlers read it: the Windows key's own value is "Meta", and it counts as held. */
  press<T extends ModifiedKey>(e: T): T {
    const key = SUPER_VALUES.has(e.key) ? "Meta" : e.key;
    const metaKey = e.metaKey || this.held;
    if (key === e.key && metaKey === e.metaKey) return e;
    return { ...e, key, metaKey };
  }
}

export const superKey = new SuperKeyState();

/** Call once before any other key listener is added: it must see every press first. */
export function follow_super_key(target: Window = window): void {
  const onKey = (e: KeyboardEvent) => superKey.observe(e.type, e.key);
  target.addEventListener("keydown", onKey, true);
  target.addEventListener("keyup", onKey, true);
  target.addEventListener("blur", () => superKey.forget());
}

/** A plain copy of the fields the key handlers read, with the Windows key as followed. */
export function key_press(e: KeyboardEvent) {
  return superKey.press({
    key: e.key,
    code: e.code,
    ctrlKey: e.ctrlKey,
    altKey: e.altKey,
    shiftKey: e.shiftKey,
    metaKey: e.metaKey,
    isComposing: e.isComposing,
  });
}
