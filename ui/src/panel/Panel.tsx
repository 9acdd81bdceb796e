import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { dragRegion, invoke, listen } from "../shell";
import { FILTERS, filter_label, prepare_for_filtering, visible_clips, type FilterId } from "../lib/filters";
import { count_label } from "../lib/format";
import { key_labels, key_tooltip } from "../lib/keys";
import type { Clip, PickAction, Settings } from "../lib/types";
import {
  Gear,
  Layers,
  FileIcon,
  LinkIcon,
  Magnifier,
  Palette,
  Picture,
  Pin,
  Question,
  RichDocument,
  TextDocument,
  Trash,
  type IconProps,
} from "../components/icons";
import { ProductMark } from "../components/ProductMark";
import { ClipList } from "./ClipList";
import { PreviewPane } from "./PreviewPane";
import { RailButton } from "./RailButton";
import { ShortcutMenu } from "./ShortcutMenu";
import { has_text_selection, panel_key_action, type PanelKeyAction } from "./keyHandling";
import { key_press } from "../lib/superKey";

const TOAST_MS = 1600;
const DELETE_ALL_WINDOW_MS = 3000;

const FILTER_ICONS: Record<FilterId, (p: IconProps) => ReactNode> = {
  all: Layers,
  text: TextDocument,
  rich: RichDocument,
  image: Picture,
  file: FileIcon,
  link: LinkIcon,
  color: Palette,
};

const EMPTY_SET: ReadonlySet<number> = new Set();

export function Panel() {
  const [clips, setClips] = useState<Clip[]>([]);
  const [query, setQueryState] = useState("");
  const [filter, setFilterState] = useState<FilterId>("all");
  const [wanted, setWanted] = useState(0);
  const [settings, setSettings] = useState<Settings | null>(null);
  const [updateVersion, setUpdateVersion] = useState<string | null>(null);
  const [pinned, setPinned] = useState(false);
  const [revealed, setRevealed] = useState<ReadonlySet<number>>(EMPTY_SET);
  const [menuOpen, setMenuOpen] = useState(false);
  const [toast, setToast] = useState<string | null>(null);
  const [armed, setArmed] = useState(false);
  const [referenceTime, setReferenceTime] = useState(() => Date.now());
  // Kept as the core replied; nothing on this platform depends on it.
  const [, setPastePermission] = useState(true);

  const lastPointer = useRef<{ x: number; y: number } | null>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const helpRef = useRef<HTMLDivElement>(null);
  const caretToEnd = useRef(false);

  const visible = useMemo(() => visible_clips(clips, filter, query), [clips, filter, query]);
  const activeIndex = Math.min(wanted, Math.max(visible.length - 1, 0));
  const activeClip = visible[activeIndex] ?? null;

  const previewOn = settings?.showPreview ?? true;
  const autoPaste = settings?.autoPaste ?? true;
  const maskingOn = settings?.maskSensitive ?? true;
  const isMaskable = (clip: Clip | null) => maskingOn && !!clip && typeof clip.masked === "string" && clip.masked !== "";

  // The latest values for handlers registered once (keys, stable row callbacks).
  const latest = useRef({ clips, query, filter, visible, activeIndex, activeClip, settings, pinned, armed, menuOpen, autoPaste });
  latest.current = { clips, query, filter, visible, activeIndex, activeClip, settings, pinned, armed, menuOpen, autoPaste };

  const setQuery = useCallback((q: string) => {
    if (q === latest.current.query) return;
    latest.current.query = q;
    setQueryState(q);
    setWanted(0);
  }, []);

  const setFilter = useCallback((f: FilterId) => {
    if (f === latest.current.filter) return;
    latest.current.filter = f;
    setFilterState(f);
    setWanted(0);
  }, []);

  const focusSearch = useCallback(() => {
    searchRef.current?.focus();
  }, []);

  const pickClip = useCallback((clip: Clip | null, action: PickAction = "default") => {
    if (!clip) return;
    const { pinned: wasPinned, autoPaste: pasting } = latest.current;
    invoke("paste_clip", { id: clip.id, action }).then(
      () => {
        if (wasPinned || action === "copy" || !pasting) setToast("Copied");
      },
      (error: unknown) => setToast(String(error)),
    );
  }, []);

  const copyRecognizedText = useCallback((clip: Clip) => {
    if (typeof clip.ocrText !== "string" || clip.ocrText === "") return;
    invoke("copy_image_text", { id: clip.id }).then(
      () => setToast("Copied text from image"),
      (error: unknown) => setToast(String(error)),
    );
  }, []);

  const togglePin = useCallback(() => {
    const next = !latest.current.pinned;
    latest.current.pinned = next;
    setPinned(next);
    invoke("set_pinned", { pinned: next }).catch(() => {});
  }, []);

  const deleteAllStep = useCallback(() => {
    if (latest.current.clips.length === 0) return;
    if (!latest.current.armed) {
      latest.current.armed = true;
      setArmed(true);
      return;
    }
    latest.current.armed = false;
    setArmed(false);
    invoke("clear_history").then(
      () => setToast("History cleared"),
      (error: unknown) => setToast(String(error)),
    );
  }, []);

  const toggleReveal = useCallback((id: number) => {
    setRevealed((set) => {
      const next = new Set(set);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  }, []);

  const deleteClip = useCallback((clip: Clip) => {
    invoke("delete_clip", { id: clip.id }).catch((error: unknown) => setToast(String(error)));
  }, []);

  const openSettings = useCallback(() => {
    invoke("open_settings").catch(() => {});
  }, []);

  const saveAutoPaste = (value: boolean) => {
    const current = latest.current.settings;
    if (!current) return;
    invoke<Settings>("update_settings", { settings: { ...current, autoPaste: value } }).then(
      (reply) => setSettings(reply),
      (error: unknown) => setToast(String(error)),
    );
  };

  const onHover = useCallback((index: number, e: MouseEvent) => {
    const pos = { x: e.screenX, y: e.screenY };
    const before = lastPointer.current;
    lastPointer.current = pos;
    if (!before || (before.x === pos.x && before.y === pos.y)) return;
    if (index !== latest.current.activeIndex) setWanted(index);
  }, []);

  // Mount: load, listen, and take the keyboard.
  useEffect(() => {
    searchRef.current?.focus();
    invoke<Clip[]>("get_history").then((list) => setClips(list), () => {});
    invoke<Settings>("get_settings").then((s) => setSettings(s), () => {});
    invoke<boolean>("accessibility_status", { prompt: false }).then((ok) => setPastePermission(ok), () => {});

    const reset = () => {
      lastPointer.current = null;
      setQuery("");
      setFilter("all");
      setWanted(0);
      setMenuOpen(false);
      setRevealed(EMPTY_SET);
      setReferenceTime(Date.now());
      searchRef.current?.focus();
      invoke<boolean>("accessibility_status", { prompt: false }).then((ok) => setPastePermission(ok), () => {});
    };

    const unlisteners = [
      listen<Clip[]>("clipboard-updated", (list) => setClips(list)),
      listen<Settings>("settings-changed", (s) => setSettings(s)),
      listen<string>("update-ready", (v) => setUpdateVersion(v)),
      listen<null>("panel-shown", reset),
    ];
    return () => {
      for (const u of unlisteners) u.then((off) => off());
    };
  }, [setFilter, setQuery]);

  // One handler for every key press in the window, wherever the focus is.
  useEffect(() => {
    const apply = (action: PanelKeyAction) => {
      const now = latest.current;
      switch (action.type) {
        case "close-menu":
          setMenuOpen(false);
          break;
        case "pick-slot":
          pickClip(now.visible[action.slot] ?? null, "default");
          break;
        case "open-settings":
          openSettings();
          break;
        case "toggle-pin":
          togglePin();
          break;
        case "copy-active":
          pickClip(now.activeClip, "copy");
          break;
        case "delete-all-step":
          deleteAllStep();
          break;
        case "delete-active":
          if (now.activeClip) deleteClip(now.activeClip);
          break;
        case "select":
          setWanted(action.index);
          break;
        case "filter":
          setFilter(action.filter);
          break;
        case "pick-active":
          pickClip(now.activeClip, action.plain ? "plain" : "default");
          break;
        case "hide":
          invoke("hide_panel").catch(() => {});
          break;
        case "type":
          caretToEnd.current = true;
          setQuery(now.query + action.char);
          searchRef.current?.focus();
          break;
      }
    };
    const onKeyDown = (e: KeyboardEvent) => {
      const now = latest.current;
      const action = panel_key_action(key_press(e), {
        menuOpen: now.menuOpen,
        activeIndex: now.activeIndex,
        visibleCount: now.visible.length,
        hasActive: now.activeClip !== null,
        query: now.query,
        filter: now.filter,
        textSelected: has_text_selection(),
        searchFocused: document.activeElement === searchRef.current,
      });
      if (!action) return;
      e.preventDefault();
      apply(action);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [pickClip, openSettings, togglePin, deleteAllStep, deleteClip, setFilter, setQuery]);

  // A typed character lands at the end of the query.
  useLayoutEffect(() => {
    if (!caretToEnd.current) return;
    caretToEnd.current = false;
    const input = searchRef.current;
    if (input) input.setSelectionRange(input.value.length, input.value.length);
  }, [query]);

  // Prepare a new list for searching in short slices while nothing else runs,
  // so the first key typed after a large update finds the work done.
  useEffect(() => {
    let next = 0;
    let timer = setTimeout(function slice() {
      const until = performance.now() + 4;
      while (next < clips.length) {
        prepare_for_filtering(clips[next++]);
        if ((next & 63) === 0 && performance.now() > until) break;
      }
      if (next < clips.length) timer = setTimeout(slice, 0);
    }, 50);
    return () => clearTimeout(timer);
  }, [clips]);

  // The toast clears 1.6 s after its text last changed.
  useEffect(() => {
    if (toast === null) return;
    const timer = setTimeout(() => setToast(null), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);

  // Delete-all stays armed for 3 s.
  useEffect(() => {
    if (!armed) return;
    const timer = setTimeout(() => {
      latest.current.armed = false;
      setArmed(false);
    }, DELETE_ALL_WINDOW_MS);
    return () => clearTimeout(timer);
  }, [armed]);

  // A press outside the menu and its button closes the menu.
  useEffect(() => {
    if (!menuOpen) return;
    const onPress = (e: globalThis.MouseEvent) => {
      if (helpRef.current && e.target instanceof Node && helpRef.current.contains(e.target)) return;
      setMenuOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [menuOpen]);

  const activeMaskable = isMaskable(activeClip);

  return (
    <div className="panel">
      <nav className="rail" aria-label="Filter by type" {...dragRegion}>
        <div className="rail-mark" title="Tessary" {...dragRegion}>
          <ProductMark size={22} />
        </div>
        {FILTERS.map((f) => {
          const Icon = FILTER_ICONS[f.id];
          const on = f.id === filter;
          return (
            <RailButton
              key={f.id}
              className={on ? "rail-button on" : "rail-button"}
              aria-pressed={on}
              aria-label={f.label}
              tip={key_tooltip(f.label, [key_labels.tab])}
              onClick={() => {
                setFilter(f.id);
                focusSearch();
              }}
            >
              <Icon size={17} />
            </RailButton>
          );
        })}
        <div className="rail-spacer" {...dragRegion} />
        <RailButton
          className={armed ? "rail-button clear confirming" : "rail-button clear"}
          aria-label="Delete all"
          tip={armed ? "Click again to delete all clips" : key_tooltip("Delete all", [key_labels.mod, key_labels.shift, key_labels.remove])}
          tipShown={armed}
          disabled={clips.length === 0}
          onClick={deleteAllStep}
        >
          <Trash size={17} />
        </RailButton>
        <RailButton
          className={pinned ? "rail-button pin on" : "rail-button pin"}
          aria-pressed={pinned}
          aria-label="Keep on top"
          tip={key_tooltip("Keep on top", [key_labels.mod, "P"])}
          onClick={togglePin}
        >
          <Pin size={17} />
        </RailButton>
        <RailButton
          className="rail-button"
          aria-label="Settings"
          tip={key_tooltip("Settings", [key_labels.mod, ","])}
          onClick={openSettings}
        >
          <Gear size={17} />
        </RailButton>
      </nav>

      <div className="main">
        <header className="searchbar" {...dragRegion}>
          <span className="search-icon">
            <Magnifier size={17} />
          </span>
          {filter !== "all" ? (
            <button type="button" className="token" title="Show all" onClick={() => setFilter("all")}>
              {filter_label(filter)} <span aria-hidden="true">×</span>
            </button>
          ) : null}
          <input
            ref={searchRef}
            className="search-input"
            type="text"
            aria-label="Search"
            spellCheck={false}
            autoComplete="off"
            placeholder="Search your clipboard"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
          />
          <div className="mode" role="radiogroup" aria-label="When you pick a clip">
            <button
              type="button"
              role="radio"
              aria-checked={autoPaste}
              className={autoPaste ? "on" : ""}
              title="Paste into the app you were using"
              tabIndex={-1}
              onClick={() => saveAutoPaste(true)}
            >
              Paste
            </button>
            <button
              type="button"
              role="radio"
              aria-checked={!autoPaste}
              className={autoPaste ? "" : "on"}
              title="Only copy to the clipboard"
              tabIndex={-1}
              onClick={() => saveAutoPaste(false)}
            >
              Copy
            </button>
          </div>
        </header>

        <div className={previewOn ? "body split" : "body"}>
          <ClipList
            clips={visible}
            activeIndex={activeIndex}
            referenceTime={referenceTime}
            revealed={revealed}
            maskingOn={maskingOn}
            emptyIsNoMatch={query !== "" || filter !== "all"}
            onHover={onHover}
            onPick={pickClip}
            onToggleReveal={toggleReveal}
          />
          {previewOn ? (
            <PreviewPane
              clip={activeClip}
              referenceTime={referenceTime}
              shownMasked={activeMaskable && activeClip !== null && !revealed.has(activeClip.id)}
              autoPaste={autoPaste}
              onReveal={toggleReveal}
              onCopyText={copyRecognizedText}
              onPick={pickClip}
              onDelete={deleteClip}
            />
          ) : null}
        </div>

        <footer className="statusbar">
          <span className="count">{count_label(visible.length, "clip")}</span>
          <span className="hint">
            <kbd>{key_labels.enter}</kbd> {autoPaste ? "paste" : "copy"}
          </span>
          <span className="hint">
            <kbd>{key_labels.mod}</kbd>
            <kbd>1</kbd>–<kbd>9</kbd> quick paste
          </span>
          <span className="grow" />
          {updateVersion !== null ? (
            <button
              type="button"
              className="update"
              title={`Tessary ${updateVersion} is installed`}
              onClick={() => invoke("restart_app").catch(() => {})}
            >
              Update ready · Restart
            </button>
          ) : null}
          <div className="help" ref={helpRef}>
            <button
              type="button"
              className={menuOpen ? "icon-button on" : "icon-button"}
              title="Keyboard shortcuts"
              aria-expanded={menuOpen}
              onClick={() => setMenuOpen((open) => !open)}
            >
              <Question size={15} />
            </button>
            {menuOpen ? <ShortcutMenu /> : null}
          </div>
        </footer>
      </div>

      {toast !== null ? (
        <div className="toast" role="status" key={toast}>
          {toast}
        </div>
      ) : null}
    </div>
  );
}
