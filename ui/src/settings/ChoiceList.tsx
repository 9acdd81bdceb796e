import { useId, useState, type KeyboardEvent } from "react";
import { ChevronDown } from "../components/icons";
import { key_press } from "../lib/superKey";
import { choice_key_action } from "./choiceKeys";

export interface ChoiceListProps<V> {
  label: string;
  options: readonly { value: V; label: string }[];
  value: V;
  onChange: (value: V) => void;
}

/**
 * A choice list drawn by the page. A native <select> opens as a GTK menu in
 * the GTK theme, light over the dark settings window; this one follows the
 * page's colours. The focus stays on the box while the list is open.
 */
export function ChoiceList<V>({ label, options, value, onChange }: ChoiceListProps<V>) {
  const id = useId();
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const selected = options.findIndex((o) => o.value === value);
  const optionId = (i: number) => `${id}-${i}`;

  const show = (index: number) => {
    setActive(index);
    setOpen(true);
  };
  // Like a native list: choosing the value it already holds saves nothing.
  const choose = (index: number) => {
    setOpen(false);
    const option = options[index];
    if (option && option.value !== value) onChange(option.value);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const action = choice_key_action(key_press(e.nativeEvent), { open, active, selected, count: options.length });
    if (!action) return;
    e.preventDefault();
    switch (action.type) {
      case "open":
        show(action.active);
        break;
      case "move":
        setActive(action.active);
        break;
      case "choose":
        choose(action.index);
        break;
      case "close":
        setOpen(false);
        break;
    }
  };

  return (
    <div className="select-wrap">
      <div
        role="combobox"
        tabIndex={0}
        className={open ? "select open" : "select"}
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? `${id}-list` : undefined}
        aria-activedescendant={open ? optionId(active) : undefined}
        onClick={() => (open ? setOpen(false) : show(Math.max(selected, 0)))}
        onKeyDown={onKeyDown}
        // A click anywhere else, or Tab, takes the focus and closes the list.
        onBlur={() => setOpen(false)}
      >
        <span className="select-value">
          {/* Every label takes the same cell, so the box is as wide as the widest. */}
          {options.map((o, i) => (
            <span key={i} className={i === selected ? undefined : "select-sizer"} aria-hidden={i === selected ? undefined : true}>
              {o.label}
            </span>
          ))}
        </span>
        <span className="select-arrow">
          <ChevronDown size={14} />
        </span>
      </div>
      {open ? (
        <ul
          id={`${id}-list`}
          role="listbox"
          className="select-list"
          aria-label={label}
          // Keeps the focus on the box, whose blur would close the list before the click.
          onMouseDown={(e) => e.preventDefault()}
        >
          {options.map((o, i) => (
            <li
              key={i}
              id={optionId(i)}
              role="option"
              aria-selected={i === selected}
              className={i === active ? "active" : undefined}
              onMouseMove={() => setActive(i)}
              onClick={() => choose(i)}
            >
              {o.label}
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
