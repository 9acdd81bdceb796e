#include "capture/clipboard_watcher.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/clock.h"
#include "base/fatal.h"
#include "base/text.h"
#include "capture/foreground_window.h"
#include "capture/new_clip_dispatch.h"
#include "capture/source_app.h"
#include "capture/window_class.h"
#include "clipboard/clipboard_image.h"
#include "clipboard/read_clipboard.h"
#include "history/images/app_icons.h"
#include "history/images/image_clips.h"
#include "history/store.h"
#include "state/log.h"
#include "sensitive/mask.h"

namespace tessary {

ClipboardWatcher::ClipboardWatcher(CaptureContext& context)
    : context_(context), last_seen_(context.platform.clipboard->sequence_number()) {}

void ClipboardWatcher::tick() {
  track_foreground();
  handle_change();
  handle_handover();
}

void ClipboardWatcher::track_foreground() {
  platform::Windows& windows = *context_.platform.windows;
  const platform::WindowHandle window = windows.foreground_window();
  if (window == 0) return;
  if (is_taskbar_class(window_class_name(windows, window))) return;
  if (windows.window_owner(window).process_id == windows.current_process_id()) return;
  context_.state.last_foreground.set(Focus{window});
}

void ClipboardWatcher::handle_change() {
  platform::Clipboard& clipboard = *context_.platform.clipboard;
  const platform::ClipboardChange change = clipboard.latest_change();
  const std::uint64_t sequence = change.sequence;
  if (sequence == last_seen_) return;
  const std::uint64_t seen_before = last_seen_;
  // Whatever this change is, the clipboard no longer holds what was taken
  // last.
  const std::optional<Taken> taken = std::exchange(taken_, std::nullopt);
  {
    // Taken after reading the number: a paste holds this lock across its
    // write and the marker, so its change is always recognised here.
    auto own = context_.state.own_write.lock();
    if (*own == sequence) {
      last_seen_ = sequence;
      return;
    }
  }

  if (change.kind == platform::ClipboardChange::Kind::kept) {
    // Our standby, put back the moment its application quit: however many
    // changes (its clear) came between, its record says which clip it is.
    last_seen_ = sequence;
    if (context_.clip_served) context_.clip_served(change.lost_sequence, sequence);
    return;
  }
  if (change.kind == platform::ClipboardChange::Kind::owner_gone) {
    // Nothing to read: the contents went with the application, and a
    // standby of them would have replaced this change already.
    last_seen_ = sequence;
    if (refused_ == change.lost_sequence) return;  // said as it was refused
    const std::string why = why_not_kept(change.lost_sequence, seen_before, taken);
    if (!why.empty()) {
      log_line("clipboard: the application holding the clipboard quit; its copy is not served again: " + why);
    }
    return;
  }

  const ClipboardReading reading = read_clipboard(clipboard, *context_.platform.sleeper);
  if (reading.excluded) {
    last_seen_ = sequence;
    skipped_ = Skipped{sequence, "a password manager marked it"};
    // That it was passed over, never what it held.
    log_line("a password manager's copy was not taken (it is marked as not for clipboard histories)");
    return;
  }

  const std::optional<SourceApp> source =
      foreground_source_app(*context_.platform.windows, *context_.platform.processes);
  if (source) {
    ensure_app_icon(*context_.state.store, *context_.platform.processes, *source,
                    context_.start_icon_job ? context_.start_icon_job : IconJobLauncher(launch_icon_thread));
  }
  const Settings settings = settings_snapshot(context_.state);
  const ClipboardContents& contents = reading.contents;

  std::optional<std::uint64_t> stored;
  const char* skipped = nullptr;
  if (!contents.file_paths.empty()) {
    stored = store_files(contents.file_paths, source, settings.history_limit);
  } else if (contents.text && !is_blank(*contents.text)) {
    stored = store_text(*contents.text, contents.rich_content(), source, settings.history_limit);
  } else if (!settings.capture_images) {
    skipped = contents.text ? "it was blank" : "images are not taken";
  } else {
    stored = store_image(source, settings.history_limit);
    if (!stored) skipped = contents.text ? "it was blank" : "nothing in it could be read";
  }
  // The number read before opening: a change made while reading shows up as
  // a newer number on the next tick.
  last_seen_ = sequence;
  if (skipped != nullptr) skipped_ = Skipped{sequence, skipped};
  if (!stored) return;
  // The clip just taken, whatever came to the front of the history since
  // (a screenshot).
  taken_ = Taken{sequence, *stored};
  // Set now, so that the moment its application quits, it is back.
  if (context_.stand_by_clip) context_.stand_by_clip(*stored, sequence);
}

std::string ClipboardWatcher::why_not_kept(std::uint64_t lost, std::uint64_t seen_before,
                                           const std::optional<Taken>& taken) {
  if (skipped_ && skipped_->sequence == lost) return skipped_->why;
  if (taken && taken->sequence == lost) {
    if (!find_clip(*context_.state.store, taken->clip_id)) return "it was deleted";
    const std::optional<ServedClip> set = context_.state.standby_clip.snapshot();
    return set && set->sequence == lost ? "another program copied first" : "it could not be kept";
  }
  if (seen_before < lost) return "it went before it was read";
  return {};  // not a copy at all: an owner that had cleared it, or ours
}

void ClipboardWatcher::handle_handover() {
  platform::Clipboard& clipboard = *context_.platform.clipboard;
  const std::optional<std::uint64_t> asked = clipboard.handover_request();
  if (!asked) return;
  // handle_change() has just read these contents if they were new, and set
  // them as the standby when they became an entry: they go back on the
  // clipboard when the application goes. Refused otherwise (an excluded
  // copy, a blank one, an image while images are not taken, a deleted
  // clip), and the application then leaves the clipboard empty as it goes.
  const bool current = *asked == last_seen_ && clipboard.sequence_number() == *asked;
  bool kept = false;
  {
    // Under the record's lock, so that a delete cancels the standby only
    // after the answer: "kept" always had a standby behind it.
    auto standby = context_.state.standby_clip.lock();
    kept = current && *standby && (*standby)->sequence == *asked;
    clipboard.answer_handover(*asked, kept);
  }
  if (kept || !current || refused_ == *asked) return;
  refused_ = *asked;
  const std::string why = why_not_kept(*asked, *asked - 1, taken_);
  if (!why.empty()) log_line("clipboard: the application holding the clipboard is quitting; its copy is not served again: " + why);
}

namespace {

Clip new_entry(ClipKind kind, const std::optional<SourceApp>& source, std::uint64_t id) {
  Clip clip;
  clip.id = id;
  clip.kind = kind;
  if (source) {
    clip.source_app = source->name;
    clip.source_bundle = source->bundle;
  }
  clip.copied_at = now_ms();
  return clip;
}

}  // namespace

std::optional<std::uint64_t> ClipboardWatcher::store_text(const std::string& text, const RichContent& rich,
                                                          const std::optional<SourceApp>& source,
                                                          std::uint64_t limit) {
  HistoryStore& store = *context_.state.store;
  const auto moved = move_to_front(
      store, [&](const Clip& c) { return c.kind == ClipKind::text && c.text == text; });
  if (moved) {
    on_clip_added(context_, std::nullopt);
    return moved;
  }
  Clip clip = new_entry(ClipKind::text, source, store.take_id());
  const std::uint64_t id = clip.id;
  clip.text = text;
  clip.masked = mask_sensitive(text);
  on_clip_added(context_, insert_clip(store, std::move(clip), rich, limit));
  return id;
}

std::optional<std::uint64_t> ClipboardWatcher::store_files(const std::vector<std::string>& paths,
                                                           const std::optional<SourceApp>& source,
                                                           std::uint64_t limit) {
  HistoryStore& store = *context_.state.store;
  const auto moved = move_to_front(
      store, [&](const Clip& c) { return c.kind == ClipKind::file && c.file_paths == paths; });
  if (moved) {
    on_clip_added(context_, std::nullopt);
    return moved;
  }
  Clip clip = new_entry(ClipKind::file, source, store.take_id());
  const std::uint64_t id = clip.id;
  clip.text = file_list_text(paths);
  clip.file_paths = paths;
  on_clip_added(context_, insert_clip(store, std::move(clip), RichContent{}, limit));
  return id;
}

std::optional<std::uint64_t> ClipboardWatcher::store_image(const std::optional<SourceApp>& source,
                                                           std::uint64_t limit) {
  Result<RgbaImage> image =
      read_clipboard_image(*context_.platform.clipboard, *context_.platform.sleeper, context_.codec);
  if (!image) return std::nullopt;
  const std::uint64_t w = image->width, h = image->height;
  // width and height are 32-bit, so the product of both and 4 cannot overflow 64 bits.
  if (image->rgba.size() < w * h * 4) return std::nullopt;
  std::uint64_t id = 0;
  Result<std::optional<Clip>> added = add_image(*context_.state.store, *image, std::nullopt, source, limit, &id);
  // The pixels go before a recognition starts on the new clip: it decodes
  // the stored image again.
  image->rgba = std::vector<std::uint8_t>();
  if (!added) {
    log_stderr("failed to store image: " + added.error());
    return std::nullopt;
  }
  on_clip_added(context_, *added);
  return id;
}

std::string file_list_text(const std::vector<std::string>& paths) {
  std::string text;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) text.push_back('\n');
    std::string_view path = paths[i];
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    const std::size_t slash = trimmed.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    text.append(name.empty() || name == ".." ? path : name);
  }
  return text;
}

void watch_clipboard(CaptureContext& context, const std::stop_token& stop) {
  ClipboardWatcher watcher(context);
  // A quit waits for the watchers before it closes the database: the
  // pause between ticks ends at the stop request.
  while (context.platform.sleeper->sleep_unless_stopped(kClipboardTick, stop)) watcher.tick();
}

StoppableThread start_clipboard_watcher(CaptureContext& context) {
  auto thread = StoppableThread::start(
      "clipboard-watch", [&context](const std::stop_token& stop) { watch_clipboard(context, stop); });
  if (!thread) fatal_stop("failed to spawn thread");
  return std::move(*thread);
}

}  // namespace tessary
