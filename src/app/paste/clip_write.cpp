#include "app/paste/clip_write.h"

#include <string>
#include <vector>

#include "base/read_file.h"
#include "clipboard/clipboard_image.h"
#include "clipboard/imaging_codec.h"
#include "clipboard/write_clipboard.h"
#include "history/images/image_clips.h"
#include "history/store.h"
#include "state/log.h"

namespace tessary {

namespace {

bool write_image(const platform::Platform& platform, const std::vector<std::uint8_t>& bytes) {
  const ImageCodec codec = imaging_codec();
  auto image = codec.decode(bytes);
  if (!image) return false;
  return write_clipboard_image(*platform.clipboard, *platform.sleeper, codec, *image);
}

// The PNG of an image clip, from memory while it waits for room on the disk.
PngSource stored_png(HistoryStore& store, std::filesystem::path file) {
  return [&store, file = std::move(file)]() -> Result<std::vector<std::uint8_t>> {
    if (auto waiting = waiting_image(store, file)) return std::move(*waiting);
    return read_file_bytes(file);
  };
}

// The write itself; the caller holds the own-write lock.
Result<bool> write_clip(AppState& state, const platform::Platform& platform, const Clip& clip, RichFormats rich,
                        const UnlessChangedSince& when) {
  bool ok = false;
  switch (clip.kind) {
    case ClipKind::text: {
      RichContent content;
      if (clip.rich && rich == RichFormats::keep) content = load_rich_content(*state.store, clip.id);
      ok = write_clipboard(*platform.clipboard, *platform.sleeper, clip.text, content.rtf, content.html, when);
      break;
    }
    case ClipKind::image: {
      const std::filesystem::path file = full_image_path(state.store->images_dir, clip.id);
      if (when) {
        // Put back: served as stored, made into a bitmap only when asked for.
        std::error_code ec;
        if (!waiting_image(*state.store, file) && !std::filesystem::is_regular_file(file, ec)) {
          return error("cannot read " + file.string());
        }
        ok = put_clipboard_png(*platform.clipboard, *platform.sleeper, imaging_codec(),
                               stored_png(*state.store, file), when);
        break;
      }
      // One waiting for room on the disk is pasted from memory.
      std::optional<std::vector<std::uint8_t>> waiting = waiting_image(*state.store, file);
      auto bytes = waiting ? Result<std::vector<std::uint8_t>>(std::move(*waiting)) : read_file_bytes(file);
      if (!bytes) return Error{bytes.error()};
      ok = write_image(platform, *bytes);
      break;
    }
    case ClipKind::file:
      ok = write_clipboard_files(*platform.clipboard, *platform.sleeper, clip.file_paths, when);
      break;
  }
  return ok;
}

// Gives the clipboard up while it is still at `sequence`, and marks that as
// the program's own write; the caller holds the own-write lock (`own`).
Status give_up_if_unchanged(const platform::Platform& platform, std::uint64_t sequence, OwnWriteMarker& own) {
  platform::Clipboard& clipboard = *platform.clipboard;
  if (!open_clipboard(clipboard, *platform.sleeper, kTextOpenRetry)) {
    return error("the clipboard stayed held elsewhere");
  }
  const bool emptied = clipboard.empty_if_unchanged(sequence);
  const bool landed = clipboard.close() && emptied;
  if (!landed) return error("the clipboard refused to be given up");
  own = clipboard.sequence_number();
  return {};
}

}  // namespace

Result<bool> write_clip_as_own(AppState& state, const platform::Platform& platform, const Clip& clip,
                               RichFormats rich) {
  // Held from before the write until the marker is set: the watcher checks
  // the marker under this lock.
  auto own = state.own_write.lock();
  Result<bool> written = write_clip(state, platform, clip, rich, std::nullopt);
  if (written) *own = platform.clipboard->sequence_number();
  return written;
}

bool stand_by_clip(AppState& state, const platform::Platform& platform, std::uint64_t clip_id, std::uint64_t since) {
  // Held until the record is set: a delete takes it after removing the clip,
  // so it finds either the clip gone here or the record there to cancel.
  auto standby = state.standby_clip.lock();
  standby->reset();
  const std::optional<Clip> clip = find_clip(*state.store, clip_id);
  if (!clip) return false;
  const Result<bool> written = write_clip(state, platform, *clip, RichFormats::keep, WriteCondition(since, true));
  if (written && *written) {
    *standby = ServedClip{clip_id, since};
    return true;
  }
  // Anyone who copied meanwhile has the clipboard now; nothing to keep.
  if (platform.clipboard->sequence_number() != since) return false;
  log_line("clipboard: clip " + std::to_string(clip_id) + " cannot be kept for when its application quits: " +
           (written ? std::string("the clipboard refused it") : written.error()));
  return false;
}

void note_clip_served(AppState& state, const platform::Platform& platform, std::uint64_t kept_for,
                      std::uint64_t sequence) {
  std::optional<std::uint64_t> clip_id;
  {
    auto own = state.own_write.lock();
    auto standby = state.standby_clip.lock();
    if (*standby && (*standby)->sequence == kept_for) clip_id = (*standby)->clip_id;
    standby->reset();
    if (clip_id) {
      state.served_clip.set(ServedClip{*clip_id, sequence});
    } else {
      // Its record went with a delete that came as it landed: the clip is
      // gone, and so is its copy.
      // Anything copied since stands.
      const bool still = platform.clipboard->sequence_number() == sequence;
      const Status given_up = still ? give_up_if_unchanged(platform, sequence, *own) : Status{};
      log_line(given_up ? std::string("clipboard: a copy put back as its application quit was of a deleted clip; "
                                      "taken off the clipboard")
                        : "clipboard: a copy put back as its application quit was of a deleted clip; not taken off "
                          "the clipboard: " + given_up.error());
      return;
    }
  }
  log_line("clipboard: clip " + std::to_string(*clip_id) + " is served again: the application that held it quit");
  // Deleted while its standby waited.
  if (find_clip(*state.store, *clip_id)) return;
  const auto tried = withdraw_served_clip(state, platform, [id = *clip_id](std::uint64_t served) { return served == id; });
  if (tried && !tried->given_up) {
    log_line("clip " + std::to_string(*clip_id) + " not taken off the clipboard after it was deleted: " +
             tried->given_up.error());
  }
}

void cancel_standby_clip(AppState& state, const platform::Platform& platform,
                         const std::function<bool(std::uint64_t clip_id)>& removed) {
  auto standby = state.standby_clip.lock();
  if (!*standby || !removed((*standby)->clip_id)) return;
  standby->reset();
  platform.clipboard->cancel_standby();
}

std::optional<Withdrawal> withdraw_served_clip(AppState& state, const platform::Platform& platform,
                                               const std::function<bool(std::uint64_t clip_id)>& removed) {
  auto own = state.own_write.lock();
  auto served = state.served_clip.lock();
  if (!*served || !removed((*served)->clip_id)) return std::nullopt;
  const ServedClip clip = **served;
  served->reset();
  // Anything copied since stands.
  if (platform.clipboard->sequence_number() != clip.sequence) return std::nullopt;
  Status given_up = give_up_if_unchanged(platform, clip.sequence, *own);
  if (!given_up && platform.clipboard->sequence_number() != clip.sequence) return std::nullopt;
  return Withdrawal{clip.clip_id, std::move(given_up)};
}

}  // namespace tessary
