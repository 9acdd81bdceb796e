#pragma once
// Known folders on an XDG desktop: application data in $XDG_DATA_HOME (or
// ~/.local/share), screenshots in "Screenshots" of the pictures folder that
// user-dirs.dirs names (as xdg-user-dir reads it; default ~/Pictures).

#include <optional>
#include <string>

#include "platform/known_folders.h"

namespace tessary::x11 {

class XdgFolders final : public platform::KnownFolders {
 public:
  Result<std::filesystem::path> roaming_app_data() override;
  Result<std::filesystem::path> screenshots() override;
};

// The value of `key` (e.g. "XDG_PICTURES_DIR") in a user-dirs.dirs text,
// with "$HOME" expanded; absent when the key is not set.
std::optional<std::filesystem::path> user_dir_from(std::string_view text, std::string_view key,
                                                   const std::filesystem::path& home);

}  // namespace tessary::x11
