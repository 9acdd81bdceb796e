#pragma once

#include <filesystem>

#include "base/result.h"

namespace tessary {

// A folder for this user alone: made, with its missing parents, with no
// access for anyone else (0700, whatever the umask), and an older, wider one
// of the user's narrowed. A file or another account's folder in its place is
// an error naming it.
Status make_private_folder(const std::filesystem::path& dir);

}  // namespace tessary
