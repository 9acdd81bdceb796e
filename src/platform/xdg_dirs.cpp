#include "platform/xdg_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace tessary::platform {
namespace fs = std::filesystem;
namespace {

fs::path absolute_from(const char* variable, const fs::path& fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] == '/' ? fs::path(value) : fallback;
}

}  // namespace

fs::path home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return "/";
}

fs::path xdg_data_home() { return absolute_from("XDG_DATA_HOME", home_dir() / ".local/share"); }

fs::path xdg_config_home() { return absolute_from("XDG_CONFIG_HOME", home_dir() / ".config"); }

fs::path xdg_cache_home() { return absolute_from("XDG_CACHE_HOME", home_dir() / ".cache"); }

std::vector<fs::path> xdg_data_dirs() {
  std::vector<fs::path> out{xdg_data_home()};
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
  std::size_t pos = 0;
  while (pos <= list.size()) {
    const std::size_t colon = list.find(':', pos);
    std::string_view dir = list.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos);
    if (!dir.empty() && dir.front() == '/') out.emplace_back(std::string(dir));
    if (colon == std::string_view::npos) break;
    pos = colon + 1;
  }
  return out;
}

}  // namespace tessary::platform
