/*
 * Finds the user's pictures folder in the XDG user-dirs.dirs file and returns its Screenshots
 * subfolder, falling back to Pictures under home when the file is missing or names no valid entry.
 * user_dir_from scans every line of KEY="value" for the given key.
 */
#include "platform/linux/xdg_folders.h"


#include "base/read_file.h"
#include "platform/xdg_dirs.h"

namespace tessary::x11 {
namespace fs = std::filesystem;

std::optional<fs::path> user_dir_from(std::string_view text, std::string_view key, const fs::path& home) {
  std::optional<fs::path> found;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    // The key must be followed at once by =", e.g. XDG_PICTURES_DIR="$HOME/Pics".
    if (line.substr(0, key.size()) != key || line.substr(key.size(), 2) != "=\"") continue;
    std::string_view rest = line.substr(key.size() + 2);
    // The last quote on the line closes the value; anything after it is ignored.
    std::size_t close = rest.rfind('"');
    if (close == std::string_view::npos) continue;
    rest = rest.substr(0, close);
    std::string value;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      // A backslash keeps the next character as is; one at the end stays.
      if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
      value.push_back(rest[i]);
    }
    // Only "$HOME/..." or an absolute path are valid; the last valid line wins.
    if (value == "$HOME") found = home;
    else if (value.rfind("$HOME/", 0) == 0) found = home / value.substr(6);
    else if (!value.empty() && value.front() == '/') found = fs::path(value);
  }
  return found;
}

Result<fs::path> XdgFolders::roaming_app_data() { return platform::xdg_data_home(); }

Result<fs::path> XdgFolders::screenshots() {
  const fs::path home = platform::home_dir();
  const fs::path config_dir = platform::xdg_config_home();
  const Result<std::string> text = read_file(config_dir / "user-dirs.dirs");
  // An unreadable file parses as empty text, so "$HOME/Bilder" gives home/Bilder/Screenshots, and
  // no entry gives home/Pictures/Screenshots.
  fs::path pictures = user_dir_from(text ? *text : std::string(), "XDG_PICTURES_DIR", home).value_or(home / "Pictures");
  return pictures / "Screenshots";
}

}  // namespace tessary::x11
