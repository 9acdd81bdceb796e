export interface SwitchProps {
  value: boolean;
  label: string;
  onChange: (value: boolean) => void;
  disabled?: boolean;
}

export function Switch({ value, label, onChange, disabled }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={value}
      aria-label={label}
      className={value ? "switch on" : "switch"}
      disabled={disabled}
      onClick={() => onChange(!value)}
    >
      <span className="knob" />
    </button>
  );
}
