#pragma once

#include <filesystem>

namespace tessary::x11 {

// $HOME, or the home folder of the user's account when it is unset.
std::filesystem::path home_dir();

}  // namespace tessary::x11
