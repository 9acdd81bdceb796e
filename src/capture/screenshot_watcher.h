#pragma once
// Takes new image files in the screenshots folder into the history and puts
// each on the clipboard, while copyScreenshots is on. Looks once a second;
// files written before the watcher started, or while the setting was off,
// are never taken, and no path is taken twice.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <unordered_set>

#include "base/stoppable_thread.h"
#include "capture/capture_context.h"

namespace tessary {

inline constexpr std::chrono::seconds kScreenshotTick{1};
// A file is taken once it has been left unchanged this long.
inline constexpr std::int64_t kScreenshotSettleMs = 400;

class ScreenshotWatcher {
 public:
  // Files last written before now are never taken.
  explicit ScreenshotWatcher(CaptureContext& context);

  // One look at the folder, without the sleep.
  void tick();

 private:
  void examine(const std::filesystem::path& folder, int dir_fd, const std::string& name, std::int64_t now);
  void take(const std::filesystem::path& path);

  CaptureContext& context_;
  std::int64_t since_;  // milliseconds since 1970
  std::unordered_set<std::string> seen_;
};

// The thread body: pauses first, then looks, until asked to stop; a stop
// request ends the pause at once.
void watch_screenshots(CaptureContext& context, const std::stop_token& stop);

// Starts the watcher on a named thread; a thread that cannot start is a
// fatal stop.
StoppableThread start_screenshot_watcher(CaptureContext& context);

}  // namespace tessary
