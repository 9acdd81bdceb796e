#pragma once
// The application a copy came from, as the history records it.

#include <optional>
#include <string>

namespace tessary {

struct SourceApp {
  // Shown in the panel.
  std::string name;
  // The file stem of the executable (or of the file that stands for the
  // application, as a desktop entry), lower-cased; also the name of its icon file.
  std::optional<std::string> bundle;
  // Where the icon comes from: that executable or file.
  std::optional<std::string> exe_path;

  bool operator==(const SourceApp&) const = default;
};

}  // namespace tessary
