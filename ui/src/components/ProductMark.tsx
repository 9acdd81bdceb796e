// Two stacked cards: the history behind, the current clip in front with its accent tab.
export function ProductMark({ size = 20 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 84 84" aria-hidden="true" focusable="false">
      <path
        d="M30 14h30a12 12 0 0 1 12 12v30"
        fill="none"
        stroke="currentColor"
        strokeWidth={7}
        strokeLinecap="round"
      />
      <rect x="12" y="26" width="46" height="46" rx="12" fill="none" stroke="currentColor" strokeWidth={7} />
      <rect x="23" y="40" width="24" height="8" rx="4" fill="#FF6B2C" />
      <path d="M25 58h14" stroke="currentColor" strokeWidth={6} strokeLinecap="round" />
    </svg>
  );
}
