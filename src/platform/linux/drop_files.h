#pragma once
// The DROPFILES block of the Windows file-drop format.

#include <span>
#include <string>
#include <vector>

#include "platform/linux/text_codec.h"

namespace tessary::x11 {

// Header (offset 20, wide) and each path as UTF-16 with a 0 unit, then one
// more 0 unit.
Bytes drop_files_from_paths(const std::vector<std::string>& paths);
// Wide or narrow (taken as UTF-8) paths; empty for a malformed block.
std::vector<std::string> paths_from_drop_files(std::span<const std::uint8_t> block);

}  // namespace tessary::x11
