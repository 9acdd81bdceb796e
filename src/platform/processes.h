#pragma once
// Processes and the executables behind them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessary::platform {

// The version resource of an executable, reduced to what can be asked of it.
struct VersionResource {
  struct Translation {
    std::uint16_t language = 0;
    std::uint16_t code_page = 0;
  };
  // "\VarFileInfo\Translation", in resource order.
  std::vector<Translation> translations;
  // String values by sub-block, e.g. "\StringFileInfo\040904b0\FileDescription",
  // with the units exactly as stored (trailing NULs included).
  std::map<std::string, std::u16string> strings;
};

// An executable's first large icon as the system's bitmap gives it: rows top
// to bottom, four bytes per pixel in blue, green, red, alpha order.
struct IconPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgra;
};

class Processes {
 public:
  virtual ~Processes() = default;

  // The full path of the process's executable, absent when the process cannot
  // be opened for a limited query or the path cannot be read.
  virtual std::optional<std::u16string> image_path(std::uint32_t process_id) = 0;

  // Absent when the file has no version resource. Paths are UTF-8.
  virtual std::optional<VersionResource> version_resource(const std::string& path) = 0;

  // Absent when the executable has no icon or only a monochrome one.
  virtual std::optional<IconPixels> executable_icon(const std::string& path) = 0;

  // For a window that names no process: the executable of the installed
  // application whose windows carry this class. Absent when none does.
  virtual std::optional<std::u16string> executable_for_class(const std::u16string& window_class) = 0;

  // Where one executable serves several applications, or starts under
  // another name, the file that stands for the one whose window carries
  // this class (Linux: its desktop entry). The application's key, name and
  // icon are then that file's: version_resource and executable_icon take
  // its path as they take an executable's. Absent when the executable
  // stands for itself.
  virtual std::optional<std::u16string> application_file(const std::u16string& executable,
                                                         const std::u16string& window_class) = 0;
};

}  // namespace tessary::platform
