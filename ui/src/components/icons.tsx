import type { ReactNode } from "react";
import type { ClipClass } from "../lib/types";

interface LineIconProps {
  size?: number;
  children: ReactNode;
}

/** An inline line drawing on a 24 by 24 box, stroked in the current text colour. */
export function LineIcon({ size = 16, children }: LineIconProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

export interface IconProps {
  size?: number;
}

function gearPath(): string {
  // Eight teeth around a ring: outer radius 9.5, inner 7, teeth a quarter of the pitch wide.
  const points: string[] = [];
  const teeth = 8;
  for (let i = 0; i < teeth; i++) {
    const base = (i / teeth) * Math.PI * 2;
    const pitch = (Math.PI * 2) / teeth;
    const angles: [number, number][] = [
      [base - pitch * 0.32, 7.2],
      [base - pitch * 0.18, 9.6],
      [base + pitch * 0.18, 9.6],
      [base + pitch * 0.32, 7.2],
    ];
    for (const [a, r] of angles) {
      points.push(`${(12 + r * Math.cos(a)).toFixed(2)} ${(12 + r * Math.sin(a)).toFixed(2)}`);
    }
  }
  return `M${points.join("L")}Z`;
}

const GEAR = gearPath();
const PAGE = "M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z";
const FOLD = "M14 3v5h5";

export const Magnifier = (p: IconProps) => (
  <LineIcon {...p}>
    <circle cx="11" cy="11" r="7" />
    <path d="M16.5 16.5 21 21" />
  </LineIcon>
);

export const Layers = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M12 3 21 8l-9 5-9-5z" />
    <path d="m3 13 9 5 9-5" />
  </LineIcon>
);

export const TextDocument = (p: IconProps) => (
  <LineIcon {...p}>
    <path d={PAGE} />
    <path d={FOLD} />
    <path d="M9 13h6M9 17h6M9 9h2" />
  </LineIcon>
);

export const RichDocument = (p: IconProps) => (
  <LineIcon {...p}>
    <path d={PAGE} />
    <path d={FOLD} />
    <path d="m9.2 18 2.8-7 2.8 7M10.2 15.6h3.6" />
  </LineIcon>
);

export const Picture = (p: IconProps) => (
  <LineIcon {...p}>
    <rect x="3" y="4" width="18" height="16" rx="2.5" />
    <circle cx="8.5" cy="9.5" r="1.6" />
    <path d="m21 15-4.5-4.5L6 20" />
  </LineIcon>
);

export const FileIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d={PAGE} />
    <path d={FOLD} />
  </LineIcon>
);

export const LinkIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M10 14a4 4 0 0 0 5.66 0l3-3a4 4 0 0 0-5.66-5.66l-1 1" />
    <path d="M14 10a4 4 0 0 0-5.66 0l-3 3a4 4 0 0 0 5.66 5.66l1-1" />
  </LineIcon>
);

export const Envelope = (p: IconProps) => (
  <LineIcon {...p}>
    <rect x="3" y="5" width="18" height="14" rx="2.5" />
    <path d="m3.5 7 8.5 6 8.5-6" />
  </LineIcon>
);

export const Palette = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M12 3a9 9 0 1 0 0 18c1.1 0 1.8-.8 1.8-1.8 0-.5-.2-.9-.5-1.2-.3-.3-.5-.7-.5-1.2 0-1 .8-1.8 1.8-1.8H17a4 4 0 0 0 4-4c0-4.4-4-8-9-8z" />
    <circle cx="7.5" cy="11" r="1" />
    <circle cx="10.5" cy="7" r="1" />
    <circle cx="15.5" cy="7.8" r="1" />
  </LineIcon>
);

export const Gear = (p: IconProps) => (
  <LineIcon {...p}>
    <path d={GEAR} />
    <circle cx="12" cy="12" r="3" />
  </LineIcon>
);

export const Trash = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M4 7h16M9 7V4.5h6V7" />
    <path d="m6 7 1 12.2A2 2 0 0 0 9 21h6a2 2 0 0 0 2-1.8L18 7" />
    <path d="M10 11v6M14 11v6" />
  </LineIcon>
);

export const Pin = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M9 3.5h6M10 3.5v5.5l-3 4h10l-3-4V3.5" />
    <path d="M12 13v7.5" />
  </LineIcon>
);

export const Question = (p: IconProps) => (
  <LineIcon {...p}>
    <circle cx="12" cy="12" r="9" />
    <path d="M9.5 9.5a2.5 2.5 0 1 1 3.6 2.25c-.65.32-1.1.95-1.1 1.68v.57" />
    <path d="M12 17h.01" />
  </LineIcon>
);

export const Padlock = (p: IconProps) => (
  <LineIcon {...p}>
    <rect x="5" y="11" width="14" height="10" rx="2.5" />
    <path d="M8 11V8a4 4 0 0 1 8 0v3" />
  </LineIcon>
);

export const Eye = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z" />
    <circle cx="12" cy="12" r="3" />
  </LineIcon>
);

export const EyeOff = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z" />
    <circle cx="12" cy="12" r="3" />
    <path d="m4 4 16 16" />
  </LineIcon>
);

export const Copy = (p: IconProps) => (
  <LineIcon {...p}>
    <rect x="8.5" y="8.5" width="12.5" height="12.5" rx="2.5" />
    <path d="M15.5 8.5V5.5A2.5 2.5 0 0 0 13 3H5.5A2.5 2.5 0 0 0 3 5.5V13a2.5 2.5 0 0 0 2.5 2.5h3" />
  </LineIcon>
);

export const ScanText = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M3.5 8V6A2.5 2.5 0 0 1 6 3.5h2M16 3.5h2A2.5 2.5 0 0 1 20.5 6v2M20.5 16v2a2.5 2.5 0 0 1-2.5 2.5h-2M8 20.5H6A2.5 2.5 0 0 1 3.5 18v-2" />
    <path d="M8 9h8M8 12h8M8 15h5" />
  </LineIcon>
);

export const ClipboardIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M9 4.5H7a2 2 0 0 0-2 2V19a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V6.5a2 2 0 0 0-2-2h-2" />
    <rect x="9" y="3" width="6" height="3.5" rx="1" />
  </LineIcon>
);

export const Sliders = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M4 6h3M11 6h9M4 12h9M17 12h3M4 18h1M9 18h11" />
    <circle cx="9" cy="6" r="2" />
    <circle cx="15" cy="12" r="2" />
    <circle cx="7" cy="18" r="2" />
  </LineIcon>
);

export const ChevronDown = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="m6 9 6 6 6-6" />
  </LineIcon>
);

export const Warning = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M10.3 4.2 2.6 17.5A2 2 0 0 0 4.3 20.5h15.4a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0z" />
    <path d="M12 9.5v4M12 17h.01" />
  </LineIcon>
);

export const CLASS_ICONS: Record<ClipClass, (p: IconProps) => ReactNode> = {
  text: TextDocument,
  rich: RichDocument,
  image: Picture,
  file: FileIcon,
  link: LinkIcon,
  email: Envelope,
  color: Palette,
};

export function ClassIcon({ cls, size }: { cls: ClipClass; size?: number }) {
  const Icon = CLASS_ICONS[cls];
  return <Icon size={size} />;
}
