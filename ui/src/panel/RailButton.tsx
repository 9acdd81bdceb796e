import { useId, type ButtonHTMLAttributes, type ReactNode } from "react";

interface RailButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "title"> {
  /** The tooltip's text. */
  tip: string;
  /** Shows the tooltip without the pointer on the button. */
  tipShown?: boolean;
  children: ReactNode;
}

/**
 * A button of the rail with its tooltip drawn by the page, to the right of
 * the button: the rail lies on the panel's left edge, and a system tooltip
 * centred under the pointer crosses it, out of the panel.
 */
export function RailButton({ tip, tipShown = false, children, ...button }: RailButtonProps) {
  const id = useId();
  return (
    <span className={tipShown ? "rail-item tip-shown" : "rail-item"}>
      <button type="button" tabIndex={-1} aria-describedby={id} {...button}>
        {children}
      </button>
      <span className="rail-tip" role="tooltip" id={id}>
        {tip}
      </span>
    </span>
  );
}
