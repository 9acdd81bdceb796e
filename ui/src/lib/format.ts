export function format_size(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined) return "";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function format_age(copiedAt: number, reference: number): string {
  const s = Math.max(0, Math.floor((reference - copiedAt) / 1000));
  if (s < 60) return "Just now";
  if (s < 3600) return `${Math.floor(s / 60)}m ago`;
  if (s < 86400) return `${Math.floor(s / 3600)}h ago`;
  return `${Math.floor(s / 86400)}d ago`;
}

const numberFormats = new Map<string, Intl.NumberFormat>();

export function format_number(n: number, locale?: string): string {
  const key = locale ?? "";
  let fmt = numberFormats.get(key);
  if (!fmt) {
    fmt = new Intl.NumberFormat(locale);
    numberFormats.set(key, fmt);
  }
  return fmt.format(n);
}

export function count_label(n: number, word: string, locale?: string): string {
  return `${format_number(n, locale)} ${word}${n === 1 ? "" : "s"}`;
}
