/*
 * Works out which application a copy came from. It takes the foreground window, skips taskbar
 * windows and the program's own, and resolves the window to an executable path through its process
 * or, failing a process, its class. From that path it derives a display name and a lower-cased
 * bundle key. The path helpers split on '/' only and drop the extension from the last component,
 * while file_description reads one version-resource string through Processes.
 * foreground_source_app ties these together and returns nothing at the first step that fails.
 */
#include "capture/source_app.h"

#include <unicode/ustring.h>

#include <cstdio>
#include <vector>

#include "base/text.h"
#include "capture/window_class.h"

namespace tessary {
namespace {

// Buffers in UTF-16 units, terminator included.
constexpr std::size_t kPathBuffer = 1024;
constexpr std::size_t kTitleBuffer = 256;

// Store applications all run inside this host; their name is only in the title.
constexpr std::string_view kFrameHost = "applicationframehost";

// The full Unicode lower-case mapping, independent of the user's locale.
std::string unicode_lower(std::string_view utf8) {
  const std::u16string in = utf8_to_utf16(utf8);
  // Room for three UTF-16 units per input unit plus one. If the lower-case mapping needed more,
  // ICU would set a failure status and the original text would be returned unchanged.
  std::u16string out(in.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strToLower(out.data(), static_cast<int32_t>(out.size()), in.data(),
                                 static_cast<int32_t>(in.size()), "", &status);
  if (U_FAILURE(status)) return std::string(utf8);
  // n counts the units of the lower-cased text, so the unused tail of the oversized buffer is cut
  // off before converting back.
  out.resize(static_cast<std::size_t>(n));
  return utf16_to_utf8(out);
}

std::string display_name(platform::Windows& windows, platform::Processes& processes,
                         platform::WindowHandle window, const std::string& path,
                         const std::string& stem) {
  // For the frame host the window title is the name, cut to the 255 units a 256-unit buffer holds
  // with its terminator. An empty title falls back to the stem.
  if (ascii_iequals(stem, kFrameHost)) {
    std::u16string title = windows.window_text(window);
    if (title.size() > kTitleBuffer - 1) title.resize(kTitleBuffer - 1);
    if (!title.empty()) return utf16_to_utf8(title);
    return stem;
  }
  // Any other executable is named by its FileDescription, or by its stem when the file has none.
  return file_description(processes, path).value_or(stem);
}

}  // namespace

std::optional<std::string> path_file_name(std::string_view path) {
  // The last normal component; trailing separators and "." components do not count.
  std::optional<std::string_view> last;
  std::size_t pos = 0;
  // The comparison is `<=` so that the text after the last separator is visited too. For "a/b/"
  // the parts are "a", "b" and "", the empty one is skipped, and "b" is kept.
  while (pos <= path.size()) {
    const auto end = std::min(path.find('/', pos), path.size());
    const std::string_view part = path.substr(pos, end - pos);
    if (!part.empty() && part != ".") last = part;
    pos = end + 1;
  }
  // A final ".." names no file, so "a/.." gives nothing, as does an empty path or one made only of
  // separators.
  if (!last || *last == "..") return std::nullopt;
  return std::string(*last);
}

std::string file_stem(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  // A dot at position 0 keeps the name whole, so ".profile" stays ".profile"; otherwise only the
  // last extension goes, so "app.tar.exe" becomes "app.tar".
  if (dot == std::string_view::npos || dot == 0) return std::string(file_name);
  return std::string(file_name.substr(0, dot));
}

std::optional<std::string> file_description(platform::Processes& processes, const std::string& path) {
  const auto resource = processes.version_resource(path);
  if (!resource || resource->translations.empty()) return std::nullopt;
  const auto& first = resource->translations.front();
  // Only the first translation is used; language 0x0409 with code page 0x04b0 gives
  // "\StringFileInfo\040904b0\FileDescription".
  char sub_block[64];
  std::snprintf(sub_block, sizeof sub_block, "\\StringFileInfo\\%04x%04x\\FileDescription",
                static_cast<unsigned>(first.language), static_cast<unsigned>(first.code_page));
  const auto it = resource->strings.find(sub_block);
  if (it == resource->strings.end() || it->second.empty()) return std::nullopt;

  // Trailing NULs in the resource string are dropped before blanks are trimmed, and a description
  // of blanks only counts as none.
  std::string text = utf16_to_utf8(it->second);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  const std::string_view trimmed = trim_unicode_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<SourceApp> foreground_source_app(platform::Windows& windows,
                                               platform::Processes& processes) {
  const platform::WindowHandle window = windows.foreground_window();
  if (window == 0) return std::nullopt;
  if (is_taskbar_class(window_class_name(windows, window))) return std::nullopt;

  const std::uint32_t pid = windows.window_owner(window).process_id;
  // A hidden panel can stay the active window until another one takes the
  // focus; a copy made then is not ours.
  if (pid != 0 && pid == windows.current_process_id()) return std::nullopt;
  // A window that names no process is known by its class alone.
  const auto units = pid != 0 ? processes.image_path(pid) : processes.executable_for_class(windows.class_name(window));
  // A missing path ends the lookup. So does a path of 1024 units or more, which a 1024-unit buffer
  // with its terminator could not hold.
  if (!units || units->size() >= kPathBuffer) return std::nullopt;
  const std::string path = utf16_to_utf8(*units);

  const auto name = path_file_name(path);
  if (!name) return std::nullopt;
  const std::string stem = file_stem(*name);

  SourceApp app;
  app.name = display_name(windows, processes, window, path, stem);
  // The bundle is the stem lower-cased without regard to locale, so "Code" and "code" give the
  // same key.
  app.bundle = unicode_lower(stem);
  app.exe_path = path;
  return app;
}

}  // namespace tessary
