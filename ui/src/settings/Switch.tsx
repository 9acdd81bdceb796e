export interface SwitchProps {
  value: boolean;
  label: string;
  onChange: (value: boolean) => void;
}

export function Switch({ value, label, onChange }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={value}
      aria-label={label}
      className={value ? "switch on" : "switch"}
      onClick={() => onChange(!value)}
    >
      <span className="knob" />
    </button>
  );
}
