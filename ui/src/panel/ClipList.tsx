import { useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import type { Clip, PickAction } from "../lib/types";
import { ClipboardIcon } from "../components/icons";
import { ClipRow } from "./ClipRow";
import { nearest_scroll, row_offsets, rows_in_band } from "./windowing";

// Only the rows near the scrolled band are drawn; heights of drawn rows are
// measured and remembered, the others estimated until they are drawn.
const LIST_PADDING = 8;
const OVERSCAN = 160;
const FIRST_PAINT_HEIGHT = 600;

function estimated_height(clip: Clip): number {
  if (clip.kind !== "text") return 52;
  if (clip.linkTitle) return 52;
  return (clip.text?.length ?? 0) > 44 ? 70 : 52;
}

export interface ClipListProps {
  clips: readonly Clip[];
  activeIndex: number;
  referenceTime: number;
  revealed: ReadonlySet<number>;
  maskingOn: boolean;
  emptyIsNoMatch: boolean;
  onHover: (index: number, e: MouseEvent) => void;
  onPick: (clip: Clip, action?: PickAction) => void;
  onToggleReveal: (id: number) => void;
}

export function ClipList(props: ClipListProps) {
  const { clips, activeIndex } = props;
  const listRef = useRef<HTMLDivElement>(null);
  const heights = useRef(new Map<number, number>());
  const [measureRound, setMeasureRound] = useState(0);
  const [view, setView] = useState({ top: 0, height: 0, width: 0 });
  const lastActive = useRef(activeIndex);
  const scrollPending = useRef(false);

  const offsets = useMemo(
    () => row_offsets(clips.length, (i) => heights.current.get(clips[i].id) ?? estimated_height(clips[i])),
    // measureRound stands for the contents of the heights map.
    [clips, measureRound],
  );

  const viewHeight = view.height > 0 ? view.height : FIRST_PAINT_HEIGHT;
  const [start, end] = rows_in_band(
    offsets,
    view.top - LIST_PADDING - OVERSCAN,
    view.top - LIST_PADDING + viewHeight + OVERSCAN,
  );

  // Follow the list's own size; a new width rewraps titles, so heights are measured again.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    let width = -1;
    const update = () => {
      if (list.clientWidth !== width) {
        if (width !== -1) heights.current.clear();
        width = list.clientWidth;
      }
      setView((v) =>
        v.height === list.clientHeight && v.width === width && v.top === list.scrollTop
          ? v
          : { top: list.scrollTop, height: list.clientHeight, width },
      );
    };
    update();
    const observer = new ResizeObserver(update);
    observer.observe(list);
    return () => observer.disconnect();
  }, []);

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;

    let changed = false;
    for (const el of list.querySelectorAll<HTMLElement>(":scope > .clip")) {
      const clip = clips[Number(el.dataset.index)];
      if (!clip) continue;
      const h = el.getBoundingClientRect().height;
      const known = heights.current.get(clip.id);
      if (known === undefined || Math.abs(known - h) > 0.5) {
        heights.current.set(clip.id, h);
        changed = true;
      }
    }
    if (changed) {
      setMeasureRound((r) => r + 1);
      return;
    }

    if (activeIndex !== lastActive.current) {
      lastActive.current = activeIndex;
      scrollPending.current = true;
    }
    if (!scrollPending.current) return;
    if (activeIndex >= clips.length) {
      scrollPending.current = false;
      return;
    }
    const row = list.querySelector<HTMLElement>(`:scope > .clip[data-index="${activeIndex}"]`);
    let top: number;
    let bottom: number;
    if (row) {
      top = row.offsetTop;
      bottom = top + row.offsetHeight;
      scrollPending.current = false;
    } else {
      // Not drawn yet: go by the known offsets, then align exactly once it is drawn.
      top = LIST_PADDING + offsets[activeIndex];
      bottom = LIST_PADDING + offsets[activeIndex + 1];
    }
    const target = nearest_scroll(list.scrollTop, list.clientHeight, top, bottom);
    if (target !== list.scrollTop) list.scrollTop = target;
    if (!row) setView((v) => ({ ...v, top: list.scrollTop }));
  });

  const onScroll = () => {
    const list = listRef.current;
    if (list) setView((v) => (v.top === list.scrollTop ? v : { ...v, top: list.scrollTop }));
  };

  if (clips.length === 0) {
    return (
      <div className="list" ref={listRef} onScroll={onScroll}>
        <div className="empty">
          <ClipboardIcon size={30} />
          <strong>{props.emptyIsNoMatch ? "No matches" : "Nothing copied yet"}</strong>
          <span>{props.emptyIsNoMatch ? "Try another search or filter." : "Copy text, images or files and they land here."}</span>
        </div>
      </div>
    );
  }
  const rows = [];
  for (let i = start; i < end; i++) {
    const clip = clips[i];
    const maskable = props.maskingOn && typeof clip.masked === "string" && clip.masked !== "";
    rows.push(
      <ClipRow
        key={clip.id}
        clip={clip}
        index={i}
        referenceTime={props.referenceTime}
        active={i === activeIndex}
        shownMasked={maskable && !props.revealed.has(clip.id)}
        maskable={maskable}
        onHover={props.onHover}
        onPick={props.onPick}
        onToggleReveal={props.onToggleReveal}
      />,
    );
  }

  return (
    <div className="list" ref={listRef} onScroll={onScroll}>
      <div className="list-spacer" style={{ height: offsets[start] }} />
      {rows}
      <div className="list-spacer" style={{ height: offsets[clips.length] - offsets[end] }} />
    </div>
  );
}
