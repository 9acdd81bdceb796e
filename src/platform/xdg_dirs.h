#pragma once
// The XDG base-directory rules: a variable counts only when it holds an
// absolute path, else its default under the home folder.

#include <filesystem>
#include <vector>

namespace tessary::platform {

// $HOME, or the home folder of the user's account when it is unset.
std::filesystem::path home_dir();
// $XDG_DATA_HOME or ~/.local/share.
std::filesystem::path xdg_data_home();
// $XDG_CONFIG_HOME or ~/.config.
std::filesystem::path xdg_config_home();
// $XDG_CACHE_HOME or ~/.cache.
std::filesystem::path xdg_cache_home();
// The data home, then each absolute folder of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share), in order of preference.
std::vector<std::filesystem::path> xdg_data_dirs();

}  // namespace tessary::platform
