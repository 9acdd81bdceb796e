const ENTRIES: [string[], string][] = [
  [["↑", "↓"], "Move"],
  [["Enter"], "Paste or copy"],
  [["Shift", "Enter"], "Paste as plain text"],
  [["Ctrl", "1–9"], "Quick paste"],
  [["Ctrl", "C"], "Copy only"],
  [["Ctrl", "Del"], "Delete"],
  [["Ctrl", "Shift", "Del"], "Delete all"],
  [["Tab"], "Next filter"],
  [["Shift", "Tab"], "Previous filter"],
  [["Backspace"], "All, in an empty search"],
  [["Ctrl", "P"], "Keep on top"],
  [["Ctrl", ","], "Settings"],
  [["Esc"], "Close"],
];

export function ShortcutMenu() {
  return (
    <div className="menu" role="dialog" aria-label="Keyboard shortcuts">
      <div className="menu-title">Keyboard</div>
      {ENTRIES.map(([keys, description]) => (
        <div className="shortcut-row" key={description}>
          <span>{description}</span>
          <span className="shortcut-keys">
            {keys.map((k) => (
              <kbd key={k}>{k}</kbd>
            ))}
          </span>
        </div>
      ))}
    </div>
  );
}
