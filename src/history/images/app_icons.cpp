/*
 * Turns a bundle key into a file path in the icons folder and, when that file is missing, hands a
 * job to a launcher. The job reads the executable's icon through the platform layer and converts
 * its blue-green-red-alpha pixels to RGBA. It then shrinks the image to fit kIconSize on each side
 * and saves it as PNG. The existence check runs on the caller's thread and the extraction on the
 * launched one; the job holds `processes` by reference.
 */
#include "history/images/app_icons.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "base/fatal.h"
#include "imaging/png_encode.h"
#include "imaging/resample.h"

namespace tessary {
namespace {

// Only ASCII letters, digits, ".", "_" and "-" pass, so "/" is dropped: a key such as "a/../b"
// becomes "a..b.png", one name inside the folder.
bool allowed(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

}  // namespace

std::string icon_file_name(std::string_view bundle) {
  std::string name;
  for (char c : bundle)
    if (allowed(c)) name += c;
  return name + ".png";
}

std::filesystem::path app_icon_path(const HistoryStore& store, std::string_view bundle) {
  return store.icons_dir / icon_file_name(bundle);
}

void launch_icon_thread(std::function<void()> job) {
  try {
    std::thread([job = std::move(job)] {
      pthread_setname_np(pthread_self(), "icon-extract");
      job();
    }).detach();
  } catch (const std::system_error& e) {
    // If the thread cannot be started, the program stops through fatal_stop; no icon job is
    // skipped silently.
    fatal_stop(std::string("cannot start the icon extraction thread: ") + e.what());
  }
}

void ensure_app_icon(const HistoryStore& store, platform::Processes& processes, const SourceApp& source,
                     const IconJobLauncher& launch) {
  if (!source.bundle || !source.exe_path) return;
  std::filesystem::path icon_path = app_icon_path(store, *source.bundle);
  std::error_code ec;
  // An error while checking counts as a missing file, because exists reports false with `ec` set,
  // so an extraction is tried then.
  if (std::filesystem::exists(icon_path, ec)) return;
  // The executable path and the icon path are copied into the job, so they stay valid after the
  // caller returns.
  launch([&processes, exe = *source.exe_path, icon_path = std::move(icon_path)] {
    extract_app_icon(processes, exe, icon_path);
  });
}

Result<RgbaImage> icon_image(const platform::IconPixels& icon) {
  if (icon.width == 0 || icon.height == 0) return error("icon has no pixels");
  // Four bytes per pixel, with the product formed in 64 bits so it cannot wrap: a 64×64 icon needs
  // 16384 bytes.
  if (icon.bgra.size() != uint64_t{icon.width} * icon.height * 4) return error("icon pixels do not match its size");
  RgbaImage image{icon.width, icon.height, icon.bgra};
  bool any_alpha = false;
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    // Swapping bytes 0 and 2 of each pixel turns B,G,R,A into R,G,B,A; the same pass notes whether
    // any alpha byte is nonzero.
    std::swap(image.rgba[i], image.rgba[i + 2]);
    any_alpha |= image.rgba[i + 3] != 0;
  }
  if (!any_alpha)
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

void extract_app_icon(platform::Processes& processes, const std::string& exe_path,
                      const std::filesystem::path& icon_path) {
  std::optional<platform::IconPixels> icon = processes.executable_icon(exe_path);
  if (!icon) return;
  Result<RgbaImage> image = icon_image(*icon);
  // The icon is shrunk to fit within kIconSize by kIconSize before saving, and the result of the
  // save is discarded.
  if (!image) return;
  (void)save_png(fit_within(*image, kIconSize, kIconSize), icon_path);
}

}  // namespace tessary
