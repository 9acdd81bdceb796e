#pragma once
// Source-application icons: one PNG per bundle key in the icons folder,
// extracted once from the executable on a short-lived thread and never
// refreshed or deleted.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "history/source_app.h"
#include "history/store.h"
#include "imaging/rgba_image.h"
#include "platform/processes.h"

namespace tessary {

inline constexpr uint32_t kIconSize = 64;

// The key with every character removed that is not an ASCII letter, digit,
// ".", "_" or "-", then ".png". So no key can name a path outside the folder.
std::string icon_file_name(std::string_view bundle);
std::filesystem::path app_icon_path(const HistoryStore& store, std::string_view bundle);

// Runs a job away from the caller; the default starts a named, detached thread.
using IconJobLauncher = std::function<void(std::function<void()>)>;
void launch_icon_thread(std::function<void()> job);

// Starts an extraction when the source names an executable and its icon file
// does not exist yet; returns at once. `store` and `processes` must outlive
// the job.
void ensure_app_icon(HistoryStore& store, platform::Processes& processes, const SourceApp& source,
                     const IconJobLauncher& launch = launch_icon_thread);

// The extraction itself: silent on every failure, leaving no file. An icon
// the disk has no room for waits in the store like a refused write.
void extract_app_icon(HistoryStore& store, platform::Processes& processes, const std::string& exe_path,
                      const std::filesystem::path& icon_path);

// Blue-green-red-alpha rows to RGBA. An icon whose every alpha byte is 0 has
// no alpha channel and becomes opaque; otherwise alpha is kept.
Result<RgbaImage> icon_image(const platform::IconPixels& icon);

}  // namespace tessary
