#include "capture/screenshot_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/fatal.h"
#include "base/read_file.h"
#include "capture/new_clip_dispatch.h"
#include "capture/screenshot_names.h"
#include "capture/source_app.h"
#include "clipboard/clipboard_image.h"
#include "history/images/app_icons.h"
#include "history/images/image_clips.h"
#include "imaging/limits.h"
#include "state/log.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

std::int64_t millis_of(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

}  // namespace

ScreenshotWatcher::ScreenshotWatcher(CaptureContext& context)
    : context_(context), since_(clock().unix_millis()) {}

void ScreenshotWatcher::tick() {
  const std::int64_t now = clock().unix_millis();
  if (!context_.state.settings.with([](const auto& s) { return s.copy_screenshots; })) {
    since_ = now;
    return;
  }
  const Result<fs::path> folder = context_.platform.folders->screenshots();
  if (!folder) return;
  DIR* dir = ::opendir(folder->c_str());
  if (dir == nullptr) return;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;  // the end, or a listing error: the tick ends either way
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    examine(*folder, ::dirfd(dir), name, clock().unix_millis());
  }
  ::closedir(dir);
}

void ScreenshotWatcher::examine(const fs::path& folder, int dir_fd, const std::string& name, std::int64_t now) {
  const fs::path path = folder / name;
  if (name.front() == '.') return;
  struct stat listed {};
  if (::fstatat(dir_fd, name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (millis_of(listed.st_mtim) < since_) return;
  if (seen_.contains(path.native())) return;
  if (!is_screenshot_name(name)) return;

  // The file itself, through links; still being written: next tick.
  struct stat meta {};
  if (::stat(path.c_str(), &meta) != 0) return;
  if (now - millis_of(meta.st_mtim) < kScreenshotSettleMs) return;

  seen_.insert(path.native());
  take(path);
}

void ScreenshotWatcher::take(const fs::path& path) {
  int err = 0;
  const Result<std::vector<std::uint8_t>> bytes = read_file_bytes(path, &err, kMaxImageFileBytes);
  if (!bytes) {
    if (err == EFBIG) {
      log_line("the screenshot " + path.string() + " is larger than " + std::to_string(kMaxImageFileBytes >> 20) +
               " MiB and is not taken");
    }
    return;
  }
  const Result<RgbaImage> image = context_.codec.decode(*bytes);
  if (!image) return;

  const SourceApp source{"Screenshot", std::nullopt, std::nullopt};
  ensure_app_icon(*context_.state.store, *context_.platform.processes, source,
                  context_.start_icon_job ? context_.start_icon_job : IconJobLauncher(launch_icon_thread));
  const std::uint64_t limit = context_.state.settings.with([](const auto& s) { return s.history_limit; });
  Result<std::optional<Clip>> added = add_image(*context_.state.store, *image, path, source, limit);
  if (!added) {
    log_stderr("failed to store screenshot: " + added.error());
    return;
  }
  {
    // Held across the write and the marker, so the clipboard watcher (and a
    // paste) always sees both or neither.
    // A failed write is ignored: the clip is stored and the marker set all the same.
    auto own = context_.state.own_write.lock();
    put_clipboard_image(*context_.platform.clipboard, *context_.platform.sleeper, context_.codec, *image);
    *own = context_.platform.clipboard->sequence_number();
  }
  on_clip_added(context_, *added);
}

void watch_screenshots(CaptureContext& context, const std::stop_token& stop) {
  ScreenshotWatcher watcher(context);
  // A quit waits for the watchers before it closes the database: the
  // pause between ticks ends at the stop request.
  while (context.platform.sleeper->sleep_unless_stopped(kScreenshotTick, stop)) watcher.tick();
}

StoppableThread start_screenshot_watcher(CaptureContext& context) {
  auto thread = StoppableThread::start(
      "screenshots", [&context](const std::stop_token& stop) { watch_screenshots(context, stop); });
  if (!thread) fatal_stop("failed to spawn thread");
  return std::move(*thread);
}

}  // namespace tessary
