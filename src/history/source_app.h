#pragma once
// The application a copy came from, as the history records it.

#include <optional>
#include <string>

namespace tessary {

struct SourceApp {
  // Shown in the panel.
  std::string name;
  // The executable's file stem, lower-cased; also the name of its icon file.
  std::optional<std::string> bundle;
  // Where the icon comes from.
  std::optional<std::string> exe_path;

  bool operator==(const SourceApp&) const = default;
};

}  // namespace tessary
