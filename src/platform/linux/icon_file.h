#pragma once
// An application's icon as pixels: the PNG that its desktop entry's Icon
// names, from the hicolor theme or the pixmaps folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace tessary::x11 {

// An absolute PNG path as it is; a name in the hicolor folders of each data
// folder (a size of 64 or just above preferred, else the largest), then in
// /usr/share/pixmaps.
std::optional<std::filesystem::path> find_icon_png(const std::string& icon,
                                                   const std::vector<std::filesystem::path>& data_dirs);

// The PNG decoded to blue, green, red, alpha rows, top to bottom.
std::optional<platform::IconPixels> load_icon_pixels(const std::filesystem::path& png);

}  // namespace tessary::x11
