import type { ReactNode } from "react";

export function SettingGroup({ children }: { children: ReactNode }) {
  return <section className="group">{children}</section>;
}

export interface SettingRowProps {
  label: string;
  description?: string;
  /** Why the control cannot take effect here. */
  note?: string;
  children: ReactNode;
}

export function SettingRow({ label, description, note, children }: SettingRowProps) {
  return (
    <div className="row-setting">
      <div className="row-label">
        <span>{label}</span>
        {description ? <small>{description}</small> : null}
        {note ? <small className="row-note">{note}</small> : null}
      </div>
      <div className="row-control">{children}</div>
    </div>
  );
}
