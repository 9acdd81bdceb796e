#include "app/paste/clip_write.h"

#include <string>
#include <vector>

#include "base/read_file.h"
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

}  // namespace

Result<bool> write_clip_as_own(AppState& state, const platform::Platform& platform, const Clip& clip,
                               RichFormats rich) {
  // Held from before the write until the marker is set: the watcher checks
  // the marker under this lock.
  auto own = state.own_write.lock();
  bool ok = false;
  switch (clip.kind) {
    case ClipKind::text: {
      RichContent content;
      if (clip.rich && rich == RichFormats::keep) content = load_rich_content(*state.store, clip.id);
      ok = write_clipboard(*platform.clipboard, *platform.sleeper, clip.text, content.rtf, content.html);
      break;
    }
    case ClipKind::image: {
      auto bytes = read_file_bytes(full_image_path(state.store->images_dir, clip.id));
      if (!bytes) return Error{bytes.error()};
      ok = write_image(platform, *bytes);
      break;
    }
    case ClipKind::file:
      ok = write_clipboard_files(*platform.clipboard, *platform.sleeper, clip.file_paths);
      break;
  }
  *own = platform.clipboard->sequence_number();
  return ok;
}

void serve_clip_again(AppState& state, const platform::Platform& platform, const Clip& clip) {
  const Result<bool> written = write_clip_as_own(state, platform, clip, RichFormats::keep);
  if (!written) {
    log_line("clipboard owner quit; clip " + std::to_string(clip.id) + " not put back: " + written.error());
  } else if (!*written) {
    log_line("clipboard owner quit; clip " + std::to_string(clip.id) + " not put back: the clipboard refused it");
  }
}

}  // namespace tessary
