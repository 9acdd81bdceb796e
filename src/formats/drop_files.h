#pragma once
// The file-drop block: a DROPFILES header and a double-NUL-ended path list.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessary {

// Wide (UTF-16) paths in the given order.
std::vector<std::uint8_t> drop_files_block(const std::vector<std::string>& paths);

// The paths in block order, wide or narrow (taken as UTF-8); empty when the
// block is malformed.
std::vector<std::string> drop_files_paths(std::span<const std::uint8_t> block);

}  // namespace tessary
