#pragma once
// Desktop entries (applications/*.desktop): the names and icons of the
// installed programs, found by the executable they start.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessary::x11 {

struct DesktopEntry {
  std::string name;      // Name, unlocalised
  std::string exec;      // the program of Exec, unquoted, without arguments
  std::string try_exec;  // TryExec
  std::string icon;      // Icon: a theme name or an absolute path
  std::string startup_wm_class;  // StartupWMClass: the WM_CLASS of its windows
};

// The [Desktop Entry] group of an application entry; absent for other types,
// hidden entries and text without the group.
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text);

// The program that an Exec line starts: its first word, quotes and escapes
// removed, skipping an "env" prefix and its variable assignments.
std::string exec_program(std::string_view exec);

}  // namespace tessary::x11
