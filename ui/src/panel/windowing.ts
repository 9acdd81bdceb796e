// Row geometry for the windowed list: offsets from row heights, and which rows
// fall within a band of the scroll area.

/** offsets[i] is the top of row i; offsets[n] the total height. */
export function row_offsets(count: number, heightOf: (i: number) => number): Float64Array {
  const offsets = new Float64Array(count + 1);
  let y = 0;
  for (let i = 0; i < count; i++) {
    offsets[i] = y;
    y += heightOf(i);
  }
  offsets[count] = y;
  return offsets;
}

/** The rows [start, end) that overlap the band [top, bottom). */
export function rows_in_band(offsets: Float64Array, top: number, bottom: number): [number, number] {
  const n = offsets.length - 1;
  // First row whose bottom is below the band's top.
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] > top) hi = mid;
    else lo = mid + 1;
  }
  const start = lo;
  // First row at or after start whose top is at or below the band's bottom.
  hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid] >= bottom) hi = mid;
    else lo = mid + 1;
  }
  return [start, Math.max(start, lo)];
}

/** The scroll position that brings [rowTop, rowBottom) into view with the least movement. */
export function nearest_scroll(scrollTop: number, viewHeight: number, rowTop: number, rowBottom: number): number {
  if (rowTop < scrollTop) return rowTop;
  if (rowBottom > scrollTop + viewHeight) return Math.min(rowTop, rowBottom - viewHeight);
  return scrollTop;
}
